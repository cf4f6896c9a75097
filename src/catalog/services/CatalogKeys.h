#pragma once

// The keys of the catalogue lookups.
//
// ContentKey and SeasonKey compare by value (with a matching hash), so the
// same title or season opened twice shares one cached lookup. ActorKey
// compares by identity: every key made is a new lookup (copies of it share
// the lookup), so each opening of an actor page fetches again.

#include "catalog/model/MediaKind.h"

#include <QHash>
#include <QString>

#include <compare>
#include <tuple>

namespace kivo::catalog {

// A title's detail: by slug, on the adult path when kind is xMovie.
struct ContentKey {
    QString slug;
    MediaKind kind = MediaKind::Movie;

    friend bool operator==(const ContentKey &a, const ContentKey &b) { return a.slug == b.slug && a.kind == b.kind; }
    friend bool operator<(const ContentKey &a, const ContentKey &b) {
        return std::tie(a.slug, a.kind) < std::tie(b.slug, b.kind);
    }
};

// A season's episodes, on the adult path when adult.
struct SeasonKey {
    QString seasonId;
    bool adult = false;

    friend bool operator==(const SeasonKey &a, const SeasonKey &b) {
        return a.seasonId == b.seasonId && a.adult == b.adult;
    }
    friend bool operator<(const SeasonKey &a, const SeasonKey &b) {
        return std::tie(a.seasonId, a.adult) < std::tie(b.seasonId, b.adult);
    }
};

inline size_t qHash(const ContentKey &key, size_t seed = 0) { return qHashMulti(seed, key.slug, int(key.kind)); }
inline size_t qHash(const SeasonKey &key, size_t seed = 0) { return qHashMulti(seed, key.seasonId, key.adult); }

// An actor page: by the actor's slug, on the adult path when adult.
class ActorKey {
public:
    ActorKey(QString identifier, bool adult);

    QString identifier;
    bool adult = false;

    // Same lookup only for copies of one key.
    friend bool operator==(const ActorKey &a, const ActorKey &b) { return a.m_token == b.m_token; }
    friend bool operator<(const ActorKey &a, const ActorKey &b) { return a.m_token < b.m_token; }
    friend size_t qHash(const ActorKey &key, size_t seed = 0) { return ::qHash(key.m_token, seed); }

private:
    quint64 m_token;
};

} // namespace kivo::catalog
