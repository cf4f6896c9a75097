// URLs inside free texts lose what may carry a token (query, fragment, user
// name and password) before the text is logged; the rest stays as it was.

#include "core/Log.h"

#include <QTest>

#include <stdexcept>

using namespace kivo::core;

class TestLoggable : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void stripsUrlsInText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("logged");
        // clang-format off
        QTest::newRow("no URL") << "Could not open resource for reading. (a=b?c)" << "Could not open resource for reading. (a=b?c)";
        // With nothing to remove, the URL must come through unchanged, path included.
        QTest::newRow("URL without a query") << "Opening http://cdn.example/v/index.m3u8 failed" << "Opening http://cdn.example/v/index.m3u8 failed";
        // The cut stops before the comma, so the rest of the sentence survives.
        QTest::newRow("query") << "Not Found (404), URL: https://cdn.example/v/seg1.ts?token=abc&exp=9, Redirect to: (NULL)" << "Not Found (404), URL: https://cdn.example/v/seg1.ts?…, Redirect to: (NULL)";
        // A fragment leaves the same ?… mark as a query, although the text had no question mark.
        QTest::newRow("fragment") << "at http://h/p#secret and on" << "at http://h/p?… and on";
        // Quotes and angle brackets end a URL, the scheme matches in either case, and the port
        // stays.
        QTest::newRow("several, quoted, upper-case scheme") << "Opening 'HTTP://a.example/x?k=1' after \"https://b.example:8443/y?t=2\" for <hls://c/z?q>" << "Opening 'HTTP://a.example/x?…' after \"https://b.example:8443/y?…\" for <hls://c/z?…>";
        // Both cuts apply to one URL: user:pw before the @ and x=1 after the question mark.
        QTest::newRow("user and password") << "GET https://user:pw@host.example/p?x=1 refused" << "GET https://…@host.example/p?… refused";
        QTest::newRow("user on a bare host") << "rtmp://me@live.example" << "rtmp://…@live.example";
        // This @ comes after the first slash of the path, so it does not mark a user name.
        QTest::newRow("@ in the path stays") << "https://h.example/p/@me/x" << "https://h.example/p/@me/x";
        QTest::newRow("query right after the host") << "https://h.example?sig=1" << "https://h.example?…";
        QTest::newRow("line break ends a URL") << "http://h/a?t=1\nnext line http://h/b" << "http://h/a?…\nnext line http://h/b";
        QTest::newRow("file path") << "file:///home/me/clip.mp4" << "file:///home/me/clip.mp4";
        // The final full stop belongs to the sentence: u=2. becomes ?… followed by the stop.
        QTest::newRow("closing punctuation stays") << "(see http://h/a?t=1), or http://h/b?u=2." << "(see http://h/a?…), or http://h/b?….";
        // clang-format on
    }
    void stripsUrlsInText() {
        QFETCH(QString, text);
        QFETCH(QString, logged);
        QCOMPARE(loggable(text), logged);
    }

    // The overload for exceptions takes the message of the held error and strips it like free
    // text.
    void stripsUrlsInErrors() {
        const auto error = std::make_exception_ptr(
            std::runtime_error("Network error: Error transferring https://api.example/v1/search?q=x - server replied"));
        QCOMPARE(loggable(error),
                 QStringLiteral("Network error: Error transferring https://api.example/v1/search?… - server replied"));
        // A null exception pointer holds no error and must give an empty text.
        QCOMPARE(loggable(std::exception_ptr()), QString());
    }
};

QTEST_GUILESS_MAIN(TestLoggable)
#include "tst_loggable.moc"
