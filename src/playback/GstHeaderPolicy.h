#pragma once

// The media headers of the built-in engine's streams: which HTTP sources get
// them and which never do.
//
// Headers reach the HTTP sources of the engine's own pipeline (manifest,
// playlists and segments, including the playlist downloads the adaptive
// demuxers run outside it) through a tracer hook, and only those that fetch
// from the stream's origin. The adaptive demuxers that fetch on their own
// (hlsdemux2, dashdemux2, mssdemux2) could send none of them: while an engine
// with headers lives they are ranked below the ones that use source elements
// (which list one rendition of each kind, but keep the headers). A source
// carrying the headers follows redirects itself, so that a redirect to
// another origin leaves them behind.
//
// Private to the playback room.

#include "playback/PlaybackEngine.h"

typedef struct _GstElement GstElement;

namespace kivo::playback::gstheaders {

// Once GStreamer is up: hooks the tracer and registers the redirecting HTTP
// source. Call once.
void install();

// An engine with media headers starts: the demuxers that fetch on their own
// step aside until every such engine has called releaseDemuxers. Any thread.
void holdDemuxers();
void releaseDemuxers();
bool demuxersHeld();

// Marks `pipeline` as the engine's: its sources, and those its demuxers run,
// find the engine's headers through it.
void markPipeline(GstElement *pipeline, PlaybackEngine::Id engine);

// The engine's media headers, for the origin (scheme, host and port) of
// `url` only; forgetHeaders drops them. Any thread.
void setHeaders(PlaybackEngine::Id engine, const QString &url, const HeaderMap &headers);
void forgetHeaders(PlaybackEngine::Id engine);

} // namespace kivo::playback::gstheaders
