// ClearKey on the built-in engine: the licence's keys, the CENC sample
// decryption, and the real engine playing a DASH stream that the service's
// encryptor sealed, frame for frame like its clear twin.

#include "Cenc.h"
#include "EngineFixture.h"

#include "playback/ClearKeyDecryptor.h"
#include "playback/GstEngine.h"
#include "support/Await.h"

#include <QImage>
#include <QRegularExpression>

#include <openssl/evp.h>

#include <cmath>

using namespace kivo;
using namespace kivo::playback;

namespace {

// Gives the decryption tests a reference made by OpenSSL itself. The cipher reads 16 bytes from
// both `key` and `iv16` whatever the arrays' sizes, so callers must pass full blocks. Counter mode
// has no padding: the output is as long as the input, and no final step is needed.
QByteArray ctrEncrypt(const QByteArray &key, const QByteArray &iv16, const QByteArray &plain) {
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    QByteArray out(plain.size(), '\0');
    int written = 0;
    EVP_EncryptInit_ex(ctx, EVP_aes_128_ctr(), nullptr, reinterpret_cast<const unsigned char *>(key.constData()),
                       reinterpret_cast<const unsigned char *>(iv16.constData()));
    EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char *>(out.data()), &written,
                      reinterpret_cast<const unsigned char *>(plain.constData()), int(plain.size()));
    EVP_CIPHER_CTX_free(ctx);
    return out;
}

// Peak signal-to-noise ratio of two pictures of one size, over RGB.
double psnr(const QImage &a, const QImage &b) {
    // One 32-bit format for both pictures lets the loop read scan lines as QRgb whatever format a
    // grab came in.
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    // Pictures that cannot be compared score 0, so a failed grab or a changed window size misses
    // the 40 dB the sealed frame must reach.
    if (x.size() != y.size() || x.isNull())
        return 0;
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            const double dr = qRed(p[col]) - qRed(q[col]);
            const double dg = qGreen(p[col]) - qGreen(q[col]);
            const double db = qBlue(p[col]) - qBlue(q[col]);
            sum += dr * dr + dg * dg + db * db;
        }
    }
    // The mean is over colour channels, three for each pixel, not over pixels.
    const double mse = sum / (3.0 * x.width() * x.height());
    // Equal pictures have an error of 0, which the logarithm cannot take, so they get a fixed high
    // score. Otherwise a mean squared error of 6.5 gives 10 * log10(65025 / 6.5), about 40 dB, and
    // an error of 65 gives about 30 dB.
    return mse <= 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// Writes the text form of the keys, "kid:key,kid:key" in hex, video pair first.
QString hexPairs(const demo::CencKeys &keys) {
    return QString::fromLatin1(keys.video.kid.toHex() + ':' + keys.video.key.toHex() + ',' + keys.audio.kid.toHex() +
                               ':' + keys.audio.key.toHex());
}

} // namespace

// Qt Test runs initTestCase() first, which makes the streams, the server and the window; the tests
// then run in the order declared. The licence and sample tests work on bytes alone. The engine
// tests share one window, so each engine there has to be released before another plays into it.
class TestClearKey : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Serves m_dir. It is declared after the folder, so it is destroyed before the folder is
    // removed.
    std::unique_ptr<test::MediaServer> m_server;
    // Its root object is the surface every engine plays into, and frameAt() grabs it, so all
    // compared pictures have the window's size.
    std::unique_ptr<QQuickView> m_view;
    // The same keys seal the stream in initTestCase() and go into the licences, so a correct
    // licence always fits the sealed files.
    const demo::CencKeys m_keys = {demo::derivedKey(QStringLiteral("test-video")),
                                   demo::derivedKey(QStringLiteral("test-audio"))};

    // Without a licence `drm` stays unset, which is how the clear stream is opened. Needs
    // m_server, so it can be called only after initTestCase().
    EngineMedia media(const QString &path, std::optional<QString> license) const {
        EngineMedia m;
        m.url = m_server->url(path).toString();
        if (license)
            m.drm = EngineDrmSetting{PlaybackDrmType::Clearkey, QString(), *license, {}};
        return m;
    }

    // The picture at `atMs`, paused there.
    QImage frameAt(GstEngine &engine, qint64 atMs) {
        // Pausing first keeps playback from running on past `atMs` during the wait below.
        engine.pause();
        engine.seek(atMs);
        // Nothing here signals that the sought frame is on screen, so a fixed wait gives the seek
        // time to reach the window before the grab.
        QTest::qWait(1500);
        return m_view->grabWindow();
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        // Four seconds of moving picture and tone in DASH, clear and sealed.
        QDir(m_dir.path()).mkpath(QStringLiteral("clear"));
        // Both sources are endless, so "-t 4" sets the length. The pattern changes with time,
        // which lets a frame be told from its neighbours. At 25 frames a second, 3.2 s is frame
        // 80, inside the second two-second segment.
        QVERIFY(test::ffmpeg(m_dir.path(), {QStringLiteral("-f"),
                                            QStringLiteral("lavfi"),
                                            QStringLiteral("-i"),
                                            QStringLiteral("testsrc2=size=640x360:rate=25"),
                                            QStringLiteral("-f"),
                                            QStringLiteral("lavfi"),
                                            QStringLiteral("-i"),
                                            QStringLiteral("sine=frequency=440:sample_rate=48000"),
                                            QStringLiteral("-t"),
                                            QStringLiteral("4"),
                                            QStringLiteral("-c:v"),
                                            QStringLiteral("libx264"),
                                            QStringLiteral("-preset"),
                                            QStringLiteral("veryfast"),
                                            QStringLiteral("-pix_fmt"),
                                            QStringLiteral("yuv420p"),
                                            QStringLiteral("-g"),
                                            QStringLiteral("25"),
                                            QStringLiteral("-c:a"),
                                            QStringLiteral("aac"),
                                            QStringLiteral("-ac"),
                                            QStringLiteral("2"),
                                            QStringLiteral("-f"),
                                            QStringLiteral("dash"),
                                            QStringLiteral("-seg_duration"),
                                            QStringLiteral("2"),
                                            QStringLiteral("-use_template"),
                                            QStringLiteral("1"),
                                            QStringLiteral("-use_timeline"),
                                            QStringLiteral("1"),
                                            QStringLiteral("clear/manifest.mpd")}));
        QString error;
        // Reads the folder ffmpeg has just filled, so it must come after that step.
        QVERIFY2(demo::encryptDashFolder(m_dir.filePath(QStringLiteral("clear")),
                                         m_dir.filePath(QStringLiteral("sealed")), m_keys, &error),
                 qPrintable(error));
        m_server = std::make_unique<test::MediaServer>(m_dir.path());
        m_view = test::makeWindow(m_dir.path());
        QVERIFY(m_view);
    }

    // Both forms of keys the sources carry make the same licence keys.
    void licenceKeys_data() {
        QTest::addColumn<QString>("keys");
        const QString pairs = hexPairs(m_keys);
        // clang-format off
        QTest::newRow("text") << pairs;
        // The object form is dumped to text, so both rows pass through the same string column.
        QTest::newRow("object") << QString::fromStdString(Json{ {m_keys.video.kid.toHex().toStdString(), m_keys.video.key.toHex().toStdString()}, {m_keys.audio.kid.toHex().toStdString(), m_keys.audio.key.toHex().toStdString()}}.dump());
        // clang-format on
    }
    void licenceKeys() {
        QFETCH(QString, keys);
        // The constructor wraps the text as a JSON string and does not parse it, so the object
        // form also reaches the builder as text.
        const auto license = buildClearKeyLicense(Json(keys.toStdString()));
        QVERIFY(license);
        const auto table = clearkey::keysFromLicense(*license);
        QVERIFY(table);
        QCOMPARE(table->size(), size_t(2));
        // The table is looked up by the raw bytes of the key id, not by its hex text.
        QCOMPARE(table->at(m_keys.video.kid), m_keys.video.key);
        QCOMPARE(table->at(m_keys.audio.kid), m_keys.audio.key);
    }

    void licencesWithoutUsableKeys() {
        QVERIFY(!clearkey::keysFromLicense(QStringLiteral("not json")));
        QVERIFY(!clearkey::keysFromLicense(QStringLiteral(R"({"keys":[]})")));
        // Here the id and the key have two bytes each, where AES-128 needs a key of 16.
        QVERIFY(!clearkey::keysFromLicense(*buildClearKeyLicense(Json("0011:2233"))));
        // Padding is allowed, and short pairs are skipped.
        const auto table = clearkey::keysFromLicense(QStringLiteral(
            R"({"keys":[{"kty":"oct","kid":"AAECAwQFBgcICQoLDA0ODw==","k":"EBESExQVFhcYGRobHB0eHw=="},{"kid":"AA","k":"AA"}]})"));
        QVERIFY(table);
        // The padded entry holds 16 bytes for both id and key and is kept; "AA" holds a single
        // byte, so the second entry is dropped without failing the whole licence.
        QCOMPARE(table->size(), size_t(1));
    }

    // The encrypted ranges of the subsamples form one key stream; clear
    // ranges stay as they are; a map that overruns the sample fails.
    void decryptsBySubsampleMap() {
        const QByteArray key = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
        // Eight bytes, the upper half of the counter block. The reference calls append eight zero
        // bytes, so the block count starts at 0.
        const QByteArray iv = QByteArray::fromHex("1122334455667788");
        QByteArray plain(100, '\0');
        // The step of 7 gives all 100 bytes different values, so a range decrypted at the wrong
        // offset would show.
        for (int i = 0; i < plain.size(); ++i)
            plain[i] = char(i * 7);
        // Each pair is clear bytes, then encrypted bytes. Encrypted are 5 to 24 and 28 to 67; the
        // last 32 bytes are clear, and the pairs add up to the full 100.
        const QList<clearkey::Subsample> map = {{5, 20}, {3, 40}, {32, 0}};
        // Both ranges are encrypted in one run of 60 bytes. The second starts at key stream byte
        // 20, in the middle of a 16-byte block, so a decryptor that restarted the counter or
        // skipped to a new block would fail.
        const QByteArray stream = ctrEncrypt(key, iv + QByteArray(8, '\0'), plain.mid(5, 20) + plain.mid(28, 40));
        QByteArray sample = plain;
        sample.replace(5, 20, stream.left(20));
        sample.replace(28, 40, stream.mid(20));
        // Without this, the comparison below could pass on a sample that was never encrypted.
        QVERIFY(sample != plain);
        QVERIFY(
            clearkey::decryptCencSample(reinterpret_cast<unsigned char *>(sample.data()), sample.size(), key, iv, map));
        QCOMPARE(sample, plain);

        // An empty map means the whole sample is encrypted. Its 100 bytes end in a partial block
        // of 4.
        QByteArray whole = ctrEncrypt(key, iv + QByteArray(8, '\0'), plain);
        QVERIFY(
            clearkey::decryptCencSample(reinterpret_cast<unsigned char *>(whole.data()), whole.size(), key, iv, {}));
        QCOMPARE(whole, plain);

        // 90 clear and 20 encrypted bytes need 110, but the sample has 100.
        QVERIFY(!clearkey::decryptCencSample(reinterpret_cast<unsigned char *>(sample.data()), sample.size(), key, iv,
                                             {{90, 20}}));
        // Half a key must be refused too.
        QVERIFY(!clearkey::decryptCencSample(reinterpret_cast<unsigned char *>(sample.data()), sample.size(),
                                             key.left(8), iv, {}));
    }

    // The sealed stream plays on the built-in engine with either form of
    // keys, and its picture at 3.2 s is the clear stream's at 3.2 s.
    void sealedFrameMatchesTheClearOne() {
        GstEngine clear;
        test::await(clear.open(media(QStringLiteral("clear/manifest.mpd"), std::nullopt), m_view->rootObject()));
        // A moving position shows that playback has really begun before frameAt() pauses and
        // seeks.
        QVERIFY(QTest::qWaitFor([&] { return clear.position() > 300; }, 15000));
        // The measure tells pictures apart: 1.2 s earlier is another one.
        const QImage earlier = frameAt(clear, 2000);
        const QImage expected = frameAt(clear, 3200);
        // If these two frames scored high, a match of 40 dB further down would prove nothing about
        // the position shown.
        QVERIFY2(psnr(earlier, expected) < 30, qPrintable(QString::number(psnr(earlier, expected))));
        // Frees the shared surface before the sealed engine takes it.
        clear.release();
        QTest::qWait(300);

        for (const QString &keys :
             {hexPairs(m_keys), QString::fromStdString(Json{
                                    {m_keys.video.kid.toHex().toStdString(), m_keys.video.key.toHex().toStdString()},
                                    {m_keys.audio.kid.toHex().toStdString(), m_keys.audio.key.toHex().toStdString()}}
                                                           .dump())}) {
            GstEngine sealed;
            // Must be set before open(). Qt Test fails the test if the message never comes, so
            // this also checks that both keys were read.
            QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("clearkey: keys for 2 kid")));
            test::await(sealed.open(
                media(QStringLiteral("sealed/manifest.mpd"), buildClearKeyLicense(Json(keys.toStdString()))),
                m_view->rootObject()));
            QVERIFY(QTest::qWaitFor([&] { return sealed.position() > 300; }, 15000));
            const QImage shown = frameAt(sealed, 3200);
            sealed.release();
            QTest::qWait(300);
            const double db = psnr(expected, shown);
            qInfo() << "PSNR of the sealed frame against the clear one:" << db << "dB";
            // The two are not required to be identical, only within a mean squared error of about
            // 6.5.
            QVERIFY2(db >= 40.0, qPrintable(QString::number(db)));
        }
    }

    // A licence without the stream's key, or with wrong key bytes for its
    // key ids, is a start failure: no frame is shown.
    void wrongOrMissingKeyIsAStartFailure_data() {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("message");
        // Another label gives a key id and key that the sealed stream does not use.
        const demo::CencKey other = demo::derivedKey(QStringLiteral("other"));
        // clang-format off
        QTest::newRow("missing") << QString::fromLatin1(other.kid.toHex() + ':' + other.key.toHex()) << QStringLiteral("has no key for its content");
        // The ids are the stream's own, so the lookup succeeds and only the decrypted content can
        // reveal the wrong key.
        QTest::newRow("wrong") << QString::fromLatin1(m_keys.video.kid.toHex() + ':' + other.key.toHex() + ',' + m_keys.audio.kid.toHex() + ':' + other.key.toHex()) << QStringLiteral("does not decrypt its content");
        // The video key is right here, so the error has to come from the audio track and must name
        // its key id.
        QTest::newRow("wrong audio key") << QString::fromLatin1(m_keys.video.kid.toHex() + ':' + m_keys.video.key.toHex() + ',' + m_keys.audio.kid.toHex() + ':' + other.key.toHex()) << QStringLiteral("does not decrypt its content (key id %1)") .arg(QString::fromLatin1(m_keys.audio.kid.toHex()));
        // clang-format on
    }
    void wrongOrMissingKeyIsAStartFailure() {
        QFETCH(QString, keys);
        QFETCH(QString, message);
        GstEngine engine;
        // Watches from before open(), so a frame shown during a failing start is counted as well.
        QSignalSpy frames(&engine, &PlaybackEngine::firstFrameRendered);
        try {
            test::await(engine.open(
                media(QStringLiteral("sealed/manifest.mpd"), buildClearKeyLicense(Json(keys.toStdString()))),
                m_view->rootObject()));
            QFAIL("a stream started without its key");
        } catch (const EngineStartError &error) {
            // Looks for a part of the text only, as the message may say more around it.
            QVERIFY2(QString::fromUtf8(error.what()).contains(message), error.what());
        }
        QCOMPARE(frames.count(), 0);
        engine.release();
    }
};

// The window and its grabs need a GUI application, so the guiless main would not do.
QTEST_MAIN(TestClearKey)
#include "tst_clearkey.moc"
