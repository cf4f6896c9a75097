/*
 * Turns clear fragmented MP4 streams for DASH into Common Encryption ones (scheme cenc,
 * AES-128-CTR). A segment is parsed into a tree of boxes, the tree and the sample bytes are
 * changed, and the tree is written out again. The init segment of a stream comes first, because
 * rewriting its sample entry also yields the track facts that its media segments are encrypted
 * with; both steps must use the same keys. Box sizes follow from the contents on output, but
 * offsets stored inside boxes do not, so the media step corrects them after the boxes have grown.
 * Failures come back as false or nullopt with a text in error, which must not be null.
 */
#include "Cenc.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <openssl/evp.h>

#include <memory>

namespace kivo::demo {

namespace {

// Big-endian, as MP4 stores its numbers. The casts to quint8 keep a byte of 0x80 or more from
// being sign-extended into the higher bytes. The caller makes sure that four bytes exist at the
// position.
quint32 readU32(const QByteArray &b, qsizetype at) {
    return (quint32(quint8(b[at])) << 24) | (quint32(quint8(b[at + 1])) << 16) | (quint32(quint8(b[at + 2])) << 8) |
           quint32(quint8(b[at + 3]));
}
quint64 readU64(const QByteArray &b, qsizetype at) { return (quint64(readU32(b, at)) << 32) | readU32(b, at + 4); }
// Overwrites four bytes in place, so box sizes and offsets that were already worked out stay
// valid.
void writeU32(QByteArray &b, qsizetype at, quint32 v) {
    b[at] = char(v >> 24);
    b[at + 1] = char(v >> 16);
    b[at + 2] = char(v >> 8);
    b[at + 3] = char(v);
}
void appendU16(QByteArray &b, quint16 v) {
    b.append(char(v >> 8));
    b.append(char(v));
}
void appendU32(QByteArray &b, quint32 v) {
    b.append(char(v >> 24));
    b.append(char(v >> 16));
    b.append(char(v >> 8));
    b.append(char(v));
}

// One box: its payload before any child boxes (`head`), then its children.
// Boxes that are not containers keep their whole payload in `head`.
struct Box {
    QByteArray type;
    QByteArray head;
    QList<Box> children;

    // Computed from the contents on every call, so adding a child deep in the tree corrects the
    // size of all its ancestors without further work. The 8 is the 32-bit size plus the type: a
    // box with a 4-byte head and no children has size 12.
    qsizetype size() const {
        qsizetype n = 8 + head.size();
        for (const Box &child : children)
            n += child.size();
        return n;
    }
    QByteArray bytes() const {
        QByteArray out;
        appendU32(out, quint32(size()));
        out += type + head;
        for (const Box &child : children)
            out += child.bytes();
        return out;
    }
    // First direct child of that type, or nullptr. The pointer goes into the children list, so
    // appending to that same list can invalidate it.
    Box *child(const char *name) {
        for (Box &c : children) {
            if (c.type == name)
                return &c;
        }
        return nullptr;
    }
};

// A box whose payload starts with a version byte and 24 bits of flags. These four bytes are part
// of head, so offsets into head elsewhere count from the version byte.
Box fullBox(const char *type, quint8 version, quint32 flags, const QByteArray &body) {
    Box box{QByteArray(type), QByteArray(), {}};
    box.head.append(char(version));
    box.head.append(char(flags >> 16));
    box.head.append(char(flags >> 8));
    box.head.append(char(flags));
    box.head += body;
    return box;
}

// How many bytes of a box's payload come before its children, or -1 for a
// box without children.
int childOffset(const QByteArray &type) {
    // Pure containers: their children start right after the box header.
    static const QList<QByteArray> containers = {"moov", "trak", "mdia", "minf", "stbl", "moof",
                                                 "traf", "mvex", "dinf", "edts", "sinf", "schi"};
    if (containers.contains(type))
        return 0;
    // Version and flags, then the entry count, come before the sample entries.
    if (type == "stsd")
        return 8;
    // The fixed fields of a visual sample entry; boxes such as avcC follow them. The encrypted
    // form keeps this layout, and the audio entries below work the same way with 28 bytes.
    if (type == "avc1" || type == "avc3" || type == "encv")
        return 78;
    if (type == "mp4a" || type == "enca")
        return 28;
    return -1;
}

// Appends the boxes found in the range from..to and descends into containers. An empty range
// succeeds with no boxes. On false, out may already hold the boxes before the broken one.
bool parseBoxes(const QByteArray &data, qsizetype from, qsizetype to, QList<Box> *out) {
    qsizetype at = from;
    while (at < to) {
        if (to - at < 8)
            return false;
        quint64 size = readU32(data, at);
        qsizetype header = 8;
        // Size 1 means that the real size follows the type as 64 bits; size 0 means that the box
        // runs to the end of the range.
        if (size == 1) {
            if (to - at < 16)
                return false;
            size = readU64(data, at + 8);
            header = 16;
        } else if (size == 0) {
            size = quint64(to - at);
        }
        // A size below its own header would stall or reverse the loop, and one beyond the range
        // would reach outside the parent box.
        if (size < quint64(header) || size > quint64(to - at))
            return false;
        Box box{data.mid(at + 4, 4), QByteArray(), {}};
        const qsizetype end = at + qsizetype(size);
        const int offset = childOffset(box.type);
        // A container too short for its fixed fields is kept whole as an opaque box instead of
        // failing the parse.
        if (offset < 0 || at + header + offset > end) {
            box.head = data.mid(at + header, end - at - header);
        } else {
            box.head = data.mid(at + header, offset);
            if (!parseBoxes(data, at + header + offset, end, &box.children))
                return false;
        }
        out->append(std::move(box));
        at = end;
    }
    return true;
}

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// AES-128-CTR over consecutive ranges of one sample, one key stream.
class CtrCipher {
public:
    // The 8-byte IV fills the upper half of the counter block and the zeros below it are the block
    // counter, which starts at 0 for each sample. The key must have 16 bytes.
    CtrCipher(const QByteArray &key, const QByteArray &iv8) : m_ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free) {
        QByteArray iv = iv8;
        iv.resize(16, '\0');
        m_ok = m_ctx && EVP_EncryptInit_ex(m_ctx.get(), EVP_aes_128_ctr(), nullptr,
                                           reinterpret_cast<const unsigned char *>(key.constData()),
                                           reinterpret_cast<const unsigned char *>(iv.constData())) == 1;
    }
    // Encrypts in place. The context keeps its position in the key stream between calls, even
    // within a block, so the clear bytes a caller skips use up no key stream. A failure sticks:
    // later calls do nothing, and one look at ok() after the last range is enough.
    bool apply(char *data, qsizetype size) {
        int written = 0;
        auto *p = reinterpret_cast<unsigned char *>(data);
        m_ok = m_ok && EVP_EncryptUpdate(m_ctx.get(), p, &written, p, int(size)) == 1 && written == size;
        return m_ok;
    }
    bool ok() const { return m_ok; }

private:
    CipherContext m_ctx;
    bool m_ok = false;
};

// One senc entry: clear bytes followed by encrypted bytes. The clear count is written with 16 bits
// and the encrypted count with 32.
struct Subsample {
    quint32 clear = 0;
    quint32 encrypted = 0;
};

// The subsample map of one AVC sample: slices keep their NAL length and NAL
// header clear and the rest (slice header and data) is encrypted; other NAL
// units stay clear. Empty when the sample does not parse.
std::optional<QList<Subsample>> videoSubsamples(const char *sample, qsizetype size, int lengthSize) {
    QList<Subsample> out;
    quint32 clear = 0;
    qsizetype at = 0;
    while (at < size) {
        if (size - at < lengthSize)
            return std::nullopt;
        quint32 length = 0;
        for (int i = 0; i < lengthSize; ++i)
            length = (length << 8) | quint8(sample[at + i]);
        // A NAL unit needs at least its header byte, which is read next, and must end inside the
        // sample.
        if (length == 0 || quint64(length) > quint64(size - at - lengthSize))
            return std::nullopt;
        const int type = quint8(sample[at + lengthSize]) & 0x1f;
        const quint32 payload = length - 1;
        // Types 1 to 5 are the coded slices. With 4-byte lengths, a parameter set of length 10
        // followed by a slice of length 101 gives 14 clear bytes, then 5 more for the slice's
        // length and header, and so the single entry {19, 100}.
        const quint32 encrypted = (type >= 1 && type <= 5) ? payload : 0;
        clear += quint32(lengthSize) + 1 + (payload - encrypted);
        if (encrypted > 0) {
            // Clear runs too long for 16 bits are split into entries that encrypt nothing: 70000
            // becomes {65535, 0} and a remaining 4465.
            while (clear > 0xffff) {
                out.append({0xffff, 0});
                clear -= 0xffff;
            }
            out.append({clear, encrypted});
            clear = 0;
        }
        at += lengthSize + qsizetype(length);
    }
    // Clear bytes after the last slice still need entries, since the map has to cover the whole
    // sample.
    while (clear > 0) {
        const quint32 part = std::min<quint32>(clear, 0xffff);
        out.append({part, 0});
        clear -= part;
    }
    return out;
}

// What the encryption needs from one traf. The pointer goes into the moof's children, so that list
// must not change while fragments are in use; appending to the traf's own children is fine.
struct Fragment {
    Box *traf = nullptr;
    qsizetype dataOffsetAt = -1; // in trun's head
    qint32 dataOffset = 0;
    QList<quint32> sizes;
};

// The sample sizes and data offset of a track fragment (one run).
bool readFragment(Box &traf, const QByteArray &defaultsFromTrex, Fragment *fragment, QString *error) {
    Box *tfhd = traf.child("tfhd");
    Box *trun = traf.child("trun");
    if (!tfhd || !trun || tfhd->head.size() < 8 || trun->head.size() < 8) {
        *error = QStringLiteral("a track fragment without tfhd or trun");
        return false;
    }
    const quint32 tfFlags = readU32(tfhd->head, 0) & 0xffffff;
    // Sample positions and the later offset correction are counted from the start of the moof,
    // which an explicit base would replace.
    if (tfFlags & 0x1) {
        *error = QStringLiteral("a track fragment with an explicit base data offset");
        return false;
    }
    // Skips version, flags and track id, then the optional sample description index and default
    // duration, to reach the default sample size.
    qsizetype at = 8;
    if (tfFlags & 0x2)
        at += 4;
    if (tfFlags & 0x8)
        at += 4;
    // A size given per sample in trun wins over the default in tfhd, which wins over the one in
    // trex, found at byte 16 of its payload.
    quint32 defaultSize = defaultsFromTrex.size() >= 20 ? readU32(defaultsFromTrex, 16) : 0;
    if (tfFlags & 0x10) {
        if (tfhd->head.size() < at + 4) {
            *error = QStringLiteral("a short tfhd");
            return false;
        }
        defaultSize = readU32(tfhd->head, at);
    }
    const QByteArray &run = trun->head;
    const quint32 flags = readU32(run, 0) & 0xffffff;
    const quint32 count = readU32(run, 4);
    qsizetype pos = 8;
    if (!(flags & 0x1)) {
        *error = QStringLiteral("a track run without a data offset");
        return false;
    }
    fragment->dataOffsetAt = pos;
    fragment->dataOffset = qint32(readU32(run, pos));
    pos += 4;
    // The optional flags of the first sample.
    if (flags & 0x4)
        pos += 4;
    // Per-sample fields: duration, size, flags and composition offset, four bytes each when
    // present. With flags 0x301 and 10 samples the table starts at byte 12 and needs 80 bytes, so
    // the run must have at least 92. Checking this once covers the reads in the loop.
    const int fields =
        ((flags & 0x100) ? 1 : 0) + ((flags & 0x200) ? 1 : 0) + ((flags & 0x400) ? 1 : 0) + ((flags & 0x800) ? 1 : 0);
    if (run.size() < pos + qsizetype(count) * fields * 4) {
        *error = QStringLiteral("a short track run");
        return false;
    }
    for (quint32 i = 0; i < count; ++i) {
        if (flags & 0x100)
            pos += 4;
        quint32 sampleSize = defaultSize;
        if (flags & 0x200) {
            sampleSize = readU32(run, pos);
            pos += 4;
        }
        if (flags & 0x400)
            pos += 4;
        if (flags & 0x800)
            pos += 4;
        fragment->sizes.append(sampleSize);
    }
    fragment->traf = &traf;
    return true;
}

// The flag tells an empty file from one that cannot be opened, as both return no bytes.
QByteArray readFile(const QString &path, bool *ok) {
    QFile file(path);
    *ok = file.open(QIODevice::ReadOnly);
    return *ok ? file.readAll() : QByteArray();
}

// Replaces an existing file. The flush makes an error in writing buffered data show up in the
// result.
bool writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

} // namespace

// Deterministic, so the same name gives the same pair wherever it is derived. The prefixes make
// the key id, which is published in the files, differ from the key. Both are cut to 16 bytes, the
// size of a KID and of an AES-128 key.
CencKey derivedKey(const QString &name) {
    return {QCryptographicHash::hash(("kid:" + name).toUtf8(), QCryptographicHash::Sha256).left(16),
            QCryptographicHash::hash(("key:" + name).toUtf8(), QCryptographicHash::Sha256).left(16)};
}

// Two names give video and audio separate keys, so equal IVs in the two tracks do not repeat a key
// stream.
CencKeys demoClearKeys() {
    return {derivedKey(QStringLiteral("cenc-video")), derivedKey(QStringLiteral("cenc-audio"))};
}

// Marks the sample entry as encrypted and adds a pssh box to moov. The first trak is used and must
// have exactly one sample entry. The track facts are stored on success, and track may be null.
std::optional<QByteArray> encryptInitSegment(const QByteArray &init, const CencKeys &keys, CencTrack *track,
                                             QString *error) {
    QList<Box> boxes;
    if (!parseBoxes(init, 0, init.size(), &boxes)) {
        *error = QStringLiteral("the initialization segment does not parse");
        return std::nullopt;
    }
    Box *moov = nullptr;
    for (Box &box : boxes) {
        if (box.type == "moov")
            moov = &box;
    }
    Box *trak = moov ? moov->child("trak") : nullptr;
    Box *mdia = trak ? trak->child("mdia") : nullptr;
    Box *minf = mdia ? mdia->child("minf") : nullptr;
    Box *stbl = minf ? minf->child("stbl") : nullptr;
    Box *stsd = stbl ? stbl->child("stsd") : nullptr;
    if (!stsd || stsd->children.size() != 1) {
        *error = QStringLiteral("the initialization segment has no single sample entry");
        return std::nullopt;
    }
    Box &entry = stsd->children.front();
    CencTrack found;
    if (entry.type == "avc1" || entry.type == "avc3") {
        found.video = true;
        Box *avcC = entry.child("avcC");
        if (!avcC || avcC->head.size() < 5) {
            *error = QStringLiteral("an AVC sample entry without avcC");
            return std::nullopt;
        }
        // The low two bits of this avcC byte hold the length size minus one, so 0xff means 4-byte
        // NAL lengths.
        found.nalLengthSize = (quint8(avcC->head[4]) & 0x3) + 1;
    } else if (entry.type != "mp4a") {
        *error = QStringLiteral("a sample entry of type %1 cannot be encrypted").arg(QString::fromLatin1(entry.type));
        return std::nullopt;
    }
    const CencKey &key = keys.of(found);

    // Records the original format, so it has to be built before the entry's type is replaced
    // below; a player reads it to choose the decoder.
    Box frma{"frma", entry.type, {}};
    QByteArray scheme = "cenc";
    // Scheme version 1.0.
    appendU32(scheme, 0x00010000);
    // The defaults for the track's samples: two reserved bytes, the protected flag, the IV size
    // and the key id. The IV size must match the 8-byte IVs written to senc.
    QByteArray tenc;
    tenc.append(char(0));
    tenc.append(char(0));
    tenc.append(char(1)); // protected
    tenc.append(char(8)); // IV size
    tenc += key.kid;
    Box schi{"schi", QByteArray(), {fullBox("tenc", 0, 0, tenc)}};
    entry.children.append(Box{"sinf", QByteArray(), {frma, fullBox("schm", 0, 0, scheme), schi}});
    entry.type = found.video ? "encv" : "enca";

    // A version 1 pssh lists key ids: system id, count, ids, then the data size. A key id shared
    // by both tracks is listed once.
    QByteArray pssh = QByteArray::fromHex(kClearKeySystemId);
    const QList<QByteArray> kids = keys.video.kid == keys.audio.kid ? QList<QByteArray>{keys.video.kid}
                                                                    : QList<QByteArray>{keys.video.kid, keys.audio.kid};
    appendU32(pssh, quint32(kids.size()));
    for (const QByteArray &kid : kids)
        pssh += kid;
    appendU32(pssh, 0); // no data
    // Comes after the last use of trak, which points into this list and may dangle once it grows.
    moov->children.append(fullBox("pssh", 1, 0, pssh));

    QByteArray out;
    for (const Box &box : boxes)
        out += box.bytes();
    if (track)
        *track = found;
    return out;
}

// Expects each moof ahead of the mdat with its samples: the samples are encrypted when the moof is
// visited and picked up when the mdat is. The track must come from the init segment of the same
// stream.
std::optional<QByteArray> encryptMediaSegment(const QByteArray &segment, const CencTrack &track, const CencKey &key,
                                              QString *error) {
    QList<Box> boxes;
    if (!parseBoxes(segment, 0, segment.size(), &boxes)) {
        *error = QStringLiteral("the media segment does not parse");
        return std::nullopt;
    }
    QByteArray mdatBytes = segment; // samples are encrypted in this copy, then copied out
    // Position of the current box in the input. It advances by the old sizes, because mdatBytes
    // keeps the input's layout while the boxes grow.
    qsizetype boxStart = 0;
    QList<qsizetype> growths;
    for (Box &box : boxes) {
        const qsizetype oldSize = box.size();
        if (box.type == "moof") {
            const Box *mfhd = box.child("mfhd");
            const quint32 sequence = mfhd && mfhd->head.size() >= 8 ? readU32(mfhd->head, 4) : 0;
            qsizetype growth = 0;
            QList<Fragment> fragments;
            for (Box &traf : box.children) {
                if (traf.type != "traf")
                    continue;
                Fragment fragment;
                if (!readFragment(traf, QByteArray(), &fragment, error))
                    return std::nullopt;
                fragments.append(fragment);
            }
            // Encrypt each run's samples and describe them.
            QList<QPair<Box, Box>> added; // senc, saiz per fragment
            for (Fragment &fragment : fragments) {
                QByteArray senc;
                appendU32(senc, quint32(fragment.sizes.size()));
                QByteArray infoSizes;
                // The data offset counts from the start of the moof: with the moof at 100 and an
                // offset of 500, the first sample is at 600.
                qsizetype at = boxStart + fragment.dataOffset;
                for (int i = 0; i < fragment.sizes.size(); ++i) {
                    const qsizetype size = fragment.sizes[i];
                    // Checked before the pointer is taken, as the cipher writes in place.
                    if (at < 0 || at + size > mdatBytes.size()) {
                        *error = QStringLiteral("a sample outside the segment");
                        return std::nullopt;
                    }
                    // The moof's sequence number, then the index in the run: sequence 3 and index
                    // 2 give 00000003 00000002. Repeating an IV under one key would repeat the key
                    // stream.
                    QByteArray iv;
                    appendU32(iv, sequence);
                    appendU32(iv, quint32(i));
                    CtrCipher cipher(key.key, iv);
                    senc += iv;
                    char *sample = mdatBytes.data() + at;
                    if (track.video) {
                        const auto subsamples = videoSubsamples(sample, size, track.nalLengthSize);
                        if (!subsamples) {
                            *error = QStringLiteral("a video sample whose NAL units do not parse");
                            return std::nullopt;
                        }
                        appendU16(senc, quint16(subsamples->size()));
                        qsizetype offset = 0;
                        for (const Subsample &s : *subsamples) {
                            appendU16(senc, quint16(s.clear));
                            appendU32(senc, s.encrypted);
                            offset += s.clear;
                            cipher.apply(sample + offset, s.encrypted);
                            offset += s.encrypted;
                        }
                        // Bytes this sample takes in senc: 8 for the IV, 2 for the entry count and
                        // 6 per entry, so 16 with a single entry.
                        infoSizes.append(char(8 + 2 + 6 * subsamples->size()));
                    } else {
                        // Audio samples are encrypted whole, so senc holds just their IVs.
                        cipher.apply(sample, size);
                        infoSizes.append(char(8));
                    }
                    if (!cipher.ok()) {
                        *error = QStringLiteral("the cipher failed");
                        return std::nullopt;
                    }
                    at += size;
                }
                QByteArray saiz;
                bool uniform = true;
                for (char c : std::as_const(infoSizes))
                    uniform = uniform && c == infoSizes.front();
                // Equal sizes are stored once as the default. Otherwise the default is 0 and a
                // table follows: sizes 16 and 22 give 0, the count 2, then both bytes.
                saiz.append(uniform && !infoSizes.isEmpty() ? infoSizes.front() : char(0));
                appendU32(saiz, quint32(infoSizes.size()));
                if (!uniform)
                    saiz += infoSizes;
                // Flag 0x2 says that senc carries subsample entries.
                added.append({fullBox("senc", 0, track.video ? 0x2 : 0, senc), fullBox("saiz", 0, 0, saiz)});
            }
            // Add saiz, saio and senc (last) to each fragment; saio points at
            // the first IV in senc, from the start of moof.
            for (int f = 0; f < fragments.size(); ++f) {
                Box &traf = *fragments[f].traf;
                QByteArray saio;
                appendU32(saio, 1);
                // Placeholder of the final width; the real offset is known once every traf has its
                // new boxes.
                appendU32(saio, 0);
                traf.children.append(added[f].second);
                traf.children.append(fullBox("saio", 0, 0, saio));
                traf.children.append(added[f].first);
            }
            growth = box.size() - oldSize;
            // Starts after the moof's own header and walks the children at their final sizes.
            qsizetype pos = 8;
            for (Box &child : box.children) {
                if (child.type == "traf") {
                    const qsizetype sencAt = pos + child.size() - child.children.back().size();
                    Box &saio = child.children[child.children.size() - 2];
                    // Byte 8 of saio is its offset, after version, flags and count. The 16 skips
                    // the header, version, flags and sample count of senc.
                    writeU32(saio.head, 8, quint32(sencAt + 16));
                }
                pos += child.size();
            }
            // The mdat moves back by as much as the moof grew: an offset of 500 with a growth of
            // 120 becomes 620. The trun is looked up again because appending to the traf may have
            // moved it.
            for (Fragment &fragment : fragments)
                writeU32(fragment.traf->child("trun")->head, fragment.dataOffsetAt,
                         quint32(fragment.dataOffset + qint32(growth)));
            growths.append(growth);
        } else if (box.type == "mdat") {
            // Takes the encrypted bytes from the input position, past the 8-byte header. The
            // length is unchanged, as CTR adds no padding.
            box.head = mdatBytes.mid(boxStart + 8, box.head.size());
        }
        boxStart += oldSize;
    }
    // One reference per fragment in sidx: each grows with its moof.
    for (Box &box : boxes) {
        if (box.type != "sidx" || box.head.size() < 12)
            continue;
        const int version = quint8(box.head[0]);
        // Start of the references: version and flags, reference id, timescale, two times of 4 or 8
        // bytes each by version, then a reserved field and the count. Version 0 gives 24, with the
        // count in bytes 22 and 23.
        const qsizetype first = 4 + 4 + 4 + (version == 0 ? 8 : 16) + 4;
        const qsizetype count =
            box.head.size() >= first ? (quint8(box.head[first - 2]) << 8 | quint8(box.head[first - 1])) : 0;
        for (qsizetype i = 0; i < count && i < growths.size(); ++i) {
            const qsizetype at = first + 12 * i;
            if (box.head.size() < at + 4)
                break;
            const quint32 value = readU32(box.head, at);
            // The top bit is the reference type and must survive; the low 31 bits are the size. A
            // size of 0x1000 with a growth of 100 becomes 0x1064.
            writeU32(box.head, at, (value & 0x80000000u) | ((value & 0x7fffffffu) + quint32(growths[i])));
        }
    }
    QByteArray out;
    for (const Box &box : boxes)
        out += box.bytes();
    return out;
}

// Encrypts every init segment with its chunks and copies the manifest unchanged at the end. It
// stops at the first failure and leaves the files written so far in the target.
bool encryptDashFolder(const QString &from, const QString &to, const CencKeys &keys, QString *error) {
    const QDir source(from);
    QDir().mkpath(to);
    const QDir target(to);
    static const QRegularExpression chunk(QStringLiteral("^chunk-stream(\\d+)-\\d+\\.m4s$"));
    for (const QString &name : source.entryList({QStringLiteral("init-stream*.m4s")}, QDir::Files, QDir::Name)) {
        // Drops the 11 characters of "init-stream" and the extension: "init-stream0.m4s" gives
        // "0".
        const QString stream = name.mid(11).section(QLatin1Char('.'), 0, 0);
        bool ok = false;
        const QByteArray init = readFile(source.filePath(name), &ok);
        CencTrack track;
        const auto encrypted = ok ? encryptInitSegment(init, keys, &track, error) : std::nullopt;
        if (!encrypted || !writeFile(target.filePath(name), *encrypted)) {
            *error = name + QStringLiteral(": ") + (ok ? *error : QStringLiteral("cannot be read"));
            return false;
        }
        // The dash after the number keeps stream 1 from also matching the chunks of stream 10.
        for (const QString &segment :
             source.entryList({QStringLiteral("chunk-stream%1-*.m4s").arg(stream)}, QDir::Files, QDir::Name)) {
            // The wildcard accepts any text after the dash; this leaves out names without a plain
            // chunk number, such as "chunk-stream0-old.m4s".
            if (!chunk.match(segment).hasMatch())
                continue;
            const QByteArray bytes = readFile(source.filePath(segment), &ok);
            const auto out = ok ? encryptMediaSegment(bytes, track, keys.of(track), error) : std::nullopt;
            if (!out || !writeFile(target.filePath(segment), *out)) {
                *error = segment + QStringLiteral(": ") + (ok ? *error : QStringLiteral("cannot be read"));
                return false;
            }
        }
    }
    bool ok = false;
    const QByteArray manifest = readFile(source.filePath(QStringLiteral("manifest.mpd")), &ok);
    if (!ok || !writeFile(target.filePath(QStringLiteral("manifest.mpd")), manifest)) {
        *error = QStringLiteral("manifest.mpd cannot be copied");
        return false;
    }
    return true;
}

} // namespace kivo::demo
