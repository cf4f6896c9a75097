#pragma once

// The demo service in the fuzz process: one DemoService over temporary
// folders, its clock moving on six minutes per input (so remembered nonces
// expire), signed in once so that inputs can carry a valid token.
//
// A request is written as text:
//
//   METHOD TARGET [plain]        "plain": over the media port (no TLS)
//   name: value                  any number of headers
//                                an empty line
//   body
//
// Placeholders, replaced before the request is read: "@token@" (the bearer
// token), "@now@" (the clock in seconds); the header values "@sig@" and
// "@digest@" become the right x-signature and x-content-sha256 of the
// request as written.

#include "FuzzSupport.h"

#include "Crypto.h"
#include "Http.h"
#include "Service.h"

#include <kivo/ServiceConfig.h>

#include <QGuiApplication>
#include <QTemporaryDir>

#include <memory>

namespace kivo::fuzz {

class ServiceHarness {
public:
    static constexpr qint64 kStartMs = 1767225600000; // 2026-01-01T00:00:00Z
    static constexpr qint64 kStepMs = 6 * 60 * 1000;

    static ServiceHarness &instance() {
        static ServiceHarness harness;
        return harness;
    }

    qint64 nowMs() const { return m_nowMs; }
    QByteArray secret() const { return QByteArray(demo::build::clientSecret); }

    // The request an input describes, placeholders filled in; nullopt when
    // the first line is not "METHOD TARGET".
    // Each input is a new request six minutes later.
    std::optional<demo::Request> requestOf(const QByteArray &input) {
        m_nowMs += kStepMs;
        QByteArray text = input;
        text.replace("@token@", m_token);
        text.replace("@now@", QByteArray::number(m_nowMs / 1000));
        const qsizetype headEnd = text.indexOf("\n\n");
        const QByteArray head = headEnd < 0 ? text : text.left(headEnd);
        const QByteArray body = headEnd < 0 ? QByteArray() : text.mid(headEnd + 2);
        QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> first = lines.takeFirst().split(' ');
        if (first.size() < 2 || first[0].isEmpty())
            return std::nullopt;
        const bool plain = first.size() > 2 && first[2] == "plain";
        QList<QPair<QByteArray, QByteArray>> headers;
        for (const QByteArray &line : std::as_const(lines)) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
        const QUrl url = QUrl::fromEncoded((plain ? "http://127.0.0.1:47080" : "https://localhost:47443") + first[1]);
        demo::Request request = demo::requestFrom(first[0].toUpper(), url, headers, body, true, !plain);
        for (auto it = request.headers.begin(); it != request.headers.end(); ++it) {
            if (it.value() == "@digest@")
                it.value() = demo::sha256Hex(request.body);
        }
        for (auto it = request.headers.begin(); it != request.headers.end(); ++it) {
            if (it.value() == "@sig@")
                it.value() =
                    demo::hmacSha256Hex(secret(), request.header("x-timestamp") + '.' + request.header("x-nonce"));
        }
        return request;
    }

    // Answers a request, then takes back every fault an input may have added.
    demo::Reply handle(const demo::Request &request) {
        demo::Reply reply = m_service->handle(request);
        for (const char *path : {"/admin/faults", "/admin/live-faults"})
            m_service->handle(demo::requestFrom("DELETE", QUrl(QString::fromLatin1(path)), {}, {}, true, true));
        return reply;
    }

private:
    ServiceHarness() {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "fuzz-service";
        static char *argv[] = {name, nullptr};
        m_app = std::make_unique<QGuiApplication>(argc, argv);
        demo::ServiceOptions options;
        options.dataDir = m_folder.filePath(QStringLiteral("data"));
        options.mediaDir = m_folder.filePath(QStringLiteral("media"));
        options.generateMedia = false;
        options.logRequests = false;
        options.tokenTtlSeconds = qint64(1000) * 365 * 24 * 3600;
        options.clientSecret = QString::fromUtf8(demo::build::clientSecret);
        options.storageKey = QString::fromUtf8(demo::build::storageKey);
        options.storageIv = QString::fromUtf8(demo::build::storageIv);
        m_service = std::make_unique<demo::DemoService>(options, [this] { return m_nowMs; });

        const auto login = requestOf("POST /api/v1/auth/login\nx-app-version: 6.0.5\nx-app-version-code: 7\n\n"
                                     R"({"email": "premium@kivo.test", "password": "KivoPremium-2024"})");
        const demo::Reply reply = handle(*login);
        const auto answer = demo::Json::parse(reply.body.toStdString(), nullptr, false);
        if (reply.status != 200 || !answer.is_object() || !answer.contains("token")) {
            std::fprintf(stderr, "fuzz: the demo sign-in failed (%d)\n", reply.status);
            std::abort();
        }
        m_token = QByteArray::fromStdString(answer["token"].get<std::string>());
    }

    std::unique_ptr<QGuiApplication> m_app;
    QTemporaryDir m_folder;
    std::unique_ptr<demo::DemoService> m_service;
    qint64 m_nowMs = kStartMs;
    QByteArray m_token;
};

} // namespace kivo::fuzz
