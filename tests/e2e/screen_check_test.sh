#!/usr/bin/env bash
# The screenshot checker of the journeys tells a drawn, outlined tile from a
# blank one or one without the focus outline, and a moving picture from a
# still one. Pictures made by ffmpeg's generators.
set -euo pipefail
check=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
make() { ffmpeg -loglevel error -y -f lavfi -i "$1" -frames:v 1 "$work/$2.png"; }

make "color=c=0x141420:s=320x200" blank
make "gradients=s=320x200:c0=0x204080:c1=0x40c080:seed=3" content
make "gradients=s=320x200:c0=0x204080:c1=0x40c080:seed=3,drawbox=x=60:y=50:w=140:h=80:color=0xE5484D:t=2" outlined
make "color=c=0x141420:s=320x200,drawbox=x=60:y=50:w=140:h=80:color=0xE5484D:t=2" empty-outlined
# A message on a panel of a page; the panel alone; the message on a blank page.
panel="gradients=s=320x200:c0=0x204080:c1=0x40c080:seed=3,drawbox=x=40:y=70:w=240:h=60:color=0x202030:t=fill"
words="drawtext=text='Request timed out':fontcolor=white:fontsize=18:x=70:y=92"
make "$panel,$words" message
make "$panel" no-message
make "color=c=0x141420:s=320x200,$words" blank-message
ffmpeg -loglevel error -y -f lavfi -i "testsrc=s=320x200:r=10" -vf "select=eq(n\,0)+eq(n\,15)" -vsync 0 -frames:v 2 \
  "$work/moving-%d.png"

expect() { # wanted exit status, checker arguments
  local wanted=$1 status=0
  shift
  "$check" "$@" >/dev/null || status=$?
  [ "$status" -eq "$wanted" ] || { echo "FAILED: $* gave $status, not $wanted"; exit 1; }
}
expect 0 drawn "$work/outlined.png" 60 50 140 80
expect 1 drawn "$work/blank.png" 60 50 140 80
expect 1 drawn "$work/content.png" 60 50 140 80
expect 1 drawn "$work/empty-outlined.png" 60 50 140 80
expect 0 differs "$work/moving-1.png" "$work/moving-2.png" 0 0 320 200
expect 1 differs "$work/moving-1.png" "$work/moving-1.png" 0 0 320 200
expect 1 differs "$work/blank.png" "$work/blank.png" 0 0 320 200
expect 0 shows "$work/message.png" 70 90 150 20
expect 1 shows "$work/no-message.png" 70 90 150 20
expect 1 shows "$work/blank-message.png" 70 90 150 20
expect 0 shows "$work/blank-message.png" 70 90 150 20 alone
expect 1 shows "$work/no-message.png" 70 90 150 20 alone
expect 1 shows "$work/message.png" 70 110 150 20
expect 2 drawn "$work/none.png" 0 0 10 10
echo "screen checker: outlined tiles, blank and plain areas, moving and still pictures, messages"
