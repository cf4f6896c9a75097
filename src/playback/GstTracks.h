#pragma once

// The built-in engine's audio and subtitle tracks: the pipeline's stream
// collection read as tracks, the manifest as it passes into the demuxer, and
// the streams a selection keeps.
//
// The adaptive demuxers tag their streams with a language (and, for HLS, a
// name inside the stream's id) but not with the kinds a manifest gives
// (HLS FORCED and CHARACTERISTICS, DASH Label, Role and Accessibility): the
// engine reads the manifest (see ManifestTracks.h) and lays its declared
// tracks over the collection's streams of the same type, in order, where
// the languages agree.
//
// Private to the playback room.

#include "playback/TrackChoice.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

typedef struct _GstElement GstElement;
typedef struct _GstStreamCollection GstStreamCollection;
typedef struct _GstTagList GstTagList;

namespace kivo::playback::gsttracks {

// Hands `onManifest` each manifest that enters an adaptive demuxer of
// `playbin` (at its end, on a streaming thread).
void watchManifests(GstElement *playbin, std::function<void(const QByteArray &)> onManifest);

// A stream of the collection: its id and GstStreamType bits.
struct Stream {
    QString id;
    int type = 0;
    bool operator==(const Stream &) const = default;
};

struct Collection {
    QList<Stream> streams;
    // The audio and subtitle streams, as tracks (not yet marked selected).
    QList<MediaTrack> tracks;
};

// The collection's streams and tracks, the manifest's declared tracks laid
// over them in order (see withDeclaredTracksInOrder) and the kinds their
// names tell added.
Collection readCollection(GstStreamCollection *collection, const QList<MediaTrack> &declared);

// Language and name from a stream's tags (a name only from its title).
void readTags(const GstTagList *tags, MediaTrack &track);

// The stream ids to select: those selected now, with the track `trackId`
// (none: no track) in place of those of its kind.
QStringList selectionWith(const QList<Stream> &streams, const QStringList &selected, TrackKind kind,
                          const std::optional<QString> &trackId);

// The tracks with `selected` marking those in the selection.
QList<MediaTrack> markSelected(QList<MediaTrack> tracks, const QStringList &selected);

} // namespace kivo::playback::gsttracks
