#pragma once

// The audio and subtitle tracks a stream's manifest declares, and what they
// add to an engine's own track list.
//
// FFmpeg, under the mpv-based engine, keeps a track's language and its
// default flag but drops what the manifest names it: an HLS rendition's NAME
// (and, for DASH, the adaptation set's Label and its Role "forced-subtitle").
// The engine reads the manifest itself (a master playlist or an MPD is a few
// kilobytes) and fills in what its demuxer left empty.
//
// Pure functions: no I/O, any thread.

#include "playback/TrackChoice.h"

#include <QByteArray>
#include <QList>
#include <QUrl>

namespace kivo::playback {

// The declared tracks in the manifest's order, one per rendition the demuxer
// makes a stream of: an HLS master playlist's #EXT-X-MEDIA lines of TYPE
// AUDIO or SUBTITLES (one per URI), a DASH manifest's audio and text
// Representations in its first Period (each with its adaptation set's
// language, label and roles). Ids stay empty. Anything else (a media
// playlist, a malformed document) declares nothing.
QList<MediaTrack> readManifestTracks(const QByteArray &text);

// Whether `url` names a manifest worth reading for its tracks (an HLS or
// DASH manifest over HTTP(S) or a local file).
bool mayDeclareTracks(const QUrl &url);

// `tracks` with what `declared` adds: per kind, each track takes the first
// declared track not yet taken with the same language (or, when the two
// lists of a kind have the same length, the one at its own place), and keeps
// what it had: a name only where it has none, the flags added to its own.
// Commentary follows the name.
QList<MediaTrack> withDeclaredTracks(QList<MediaTrack> tracks, const QList<MediaTrack> &declared);

} // namespace kivo::playback
