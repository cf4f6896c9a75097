#!/usr/bin/env bash
# The text check fails on a user text that bypasses the translator and
# names it, and lets translated, logged and allowed texts through.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src/screens"
cat >"$work/src/screens/Page.cpp" <<'CPP'
// "A commented sentence." is no text.
QString Page::title() const { return tr("Unable to load this page."); }
QString banner() { return QCoreApplication::translate("Page", "Welcome back"); }
const char *const kinds[] = {QT_TR_NOOP("New episodes")};
void Page::fail() {
    if (!m_ready)
        qCWarning(lcScreens).noquote() << "The page failed:"
                                       << "Nothing to show.";
    m_pattern = QStringLiteral("MMM d hh:mm");
    m_raw = u"id"_s;
}
CPP
cat >"$work/src/screens/Plain.cpp" <<'CPP'
void Plain::show() {
    m_bar->show(QStringLiteral("Saved for later."), 3000);
    m_title = QStringLiteral("Watch "
                             "Later");
}
CPP
cat >"$work/allow" <<'TXT'
# Date pattern
MMM d hh:mm
TXT

fail=0
"$root/scripts/check-texts" "$work/src" "$work/allow" >"$work/out" 2>&1
status=$?
if [ $status -ne 1 ]; then
  echo "check-texts exited with $status on plain user texts (1 expected)" >&2
  fail=1
fi
for expected in 'Plain.cpp:2: "Saved for later."' 'Plain.cpp:3: "Watch Later"'; do
  if ! grep -qF "$expected" "$work/out"; then
    echo "check-texts did not name $expected" >&2
    fail=1
  fi
done
if grep -q 'Page.cpp' "$work/out"; then
  echo "check-texts flagged a translated, logged, allowed or commented text:" >&2
  fail=1
fi

# Without the plain file the same tree passes.
rm "$work/src/screens/Plain.cpp"
if ! "$root/scripts/check-texts" "$work/src" "$work/allow" >>"$work/out" 2>&1; then
  echo "check-texts failed on translated, logged and allowed texts only:" >&2
  fail=1
fi
[ $fail -ne 0 ] && cat "$work/out" >&2
[ $fail -eq 0 ] && echo "check-texts: plain user texts fail and are named; the others pass"
exit $fail
