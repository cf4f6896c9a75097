#pragma once

// The audio and subtitle tracks a stream's manifest declares, and what they
// add to an engine's own track list.
//
// Neither engine's demuxers pass on all a manifest says of its tracks.
// FFmpeg, under the mpv-based engine, keeps a track's language and its
// default flag but drops what the manifest names it: an HLS rendition's NAME
// (and, for DASH, the adaptation set's Label and its Role "forced-subtitle").
// GStreamer's adaptive demuxers, under the built-in engine, tag a stream with
// its language (and, for HLS, a name) but not with the kinds the manifest
// gives. Each engine reads the manifest itself (a master playlist or an MPD
// is a few kilobytes) and adds what its demuxer left out.
//
// Pure functions: no I/O, any thread.

#include "playback/TrackChoice.h"

#include <QByteArray>
#include <QList>
#include <QUrl>

namespace kivo::playback {

// How a demuxer makes streams of a manifest's audio and subtitle renditions.
enum class StreamsPer {
    // One per media playlist: an HLS rendition listed in several groups (one
    // per bandwidth) is one stream, and each DASH Representation is a stream
    // of its own (FFmpeg).
    Playlist,
    // One per rendition: each HLS #EXT-X-MEDIA line, and each DASH
    // AdaptationSet, switching among its Representations (GStreamer).
    Rendition,
};

// The declared tracks in the manifest's order, one per stream the demuxer
// makes: an HLS master playlist's #EXT-X-MEDIA lines of TYPE AUDIO or
// SUBTITLES, a DASH manifest's audio and text adaptation sets in its first
// Period (their language, label and roles). Ids stay empty. Anything else (a
// media playlist, a malformed document) declares nothing.
QList<MediaTrack> readManifestTracks(const QByteArray &text, StreamsPer streams);

// Whether `url` names a manifest worth reading for its tracks (an HLS or
// DASH manifest over HTTP(S) or a local file).
bool mayDeclareTracks(const QUrl &url);

// `tracks` with what `declared` adds: per kind, each track takes the first
// declared track not yet taken with the same language (or, when the two
// lists of a kind have the same length, the one at its own place), and keeps
// what it had: a name only where it has none, the flags added to its own.
// Commentary follows the name. For a demuxer whose streams keep their
// languages but not the manifest's order.
QList<MediaTrack> withDeclaredTracks(QList<MediaTrack> tracks, const QList<MediaTrack> &declared);

// `tracks` with `declared` laid over them in order, per kind, only when the
// two lists of a kind have the same length and every pair's languages agree
// (or one is empty): a declared name replaces the track's, a declared
// language fills an empty one, the flags are added to the track's own. For a
// demuxer whose streams follow the manifest's order.
QList<MediaTrack> withDeclaredTracksInOrder(QList<MediaTrack> tracks, const QList<MediaTrack> &declared);

// `track` with the kinds its name tells ("Forced", "Commentary", "SDH").
MediaTrack withKindsFromName(MediaTrack track);

} // namespace kivo::playback
