// Puts titles on a demo account's watch-later list before a journey starts
// the demo service, through the service's own store (the state file in its
// data folder), as if the viewer had saved them one by one.
//
//   e2e-seed-watch-later DATA_DIR EMAIL FILMS ADULT
//
// Saves the first FILMS regular films of the catalogue, then the first ADULT
// adult films, so the adult ones head the list (newest first). Prints the
// titles saved, one a line.

#include "Catalog.h"
#include "Store.h"

#include <QCoreApplication>
#include <QDateTime>

#include <cstdio>

using namespace kivo::demo;

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    bool filmsOk = false;
    bool adultOk = false;
    const int films = args.size() == 5 ? args[3].toInt(&filmsOk) : 0;
    const int adult = args.size() == 5 ? args[4].toInt(&adultOk) : 0;
    if (!filmsOk || !adultOk || films < 0 || adult < 0) {
        std::fprintf(stderr, "usage: e2e-seed-watch-later DATA_DIR EMAIL FILMS ADULT\n");
        return 2;
    }
    Store store(args[1], 3600);
    const Account *account = nullptr;
    for (const Account &a : store.accounts()) {
        if (a.email == args[2])
            account = &a;
    }
    if (!account) {
        std::fprintf(stderr, "no demo account %s\n", qPrintable(args[2]));
        return 1;
    }

    const Catalog catalog(Catalog::Context{});
    qint64 at = QDateTime::currentMSecsSinceEpoch();
    auto save = [&](bool adultTitles, int wanted) {
        for (const TitleDef &title : catalog.titles()) {
            if (wanted == 0)
                return;
            if (title.kind != TitleDef::Kind::Movie || title.adult != adultTitles)
                continue;
            store.addWatchLater(account->id, title.id, adultTitles ? QStringLiteral("XMovie") : QStringLiteral("Movie"),
                                at++);
            std::printf("%s\n", qPrintable(title.title));
            --wanted;
        }
        if (wanted > 0) {
            std::fprintf(stderr, "the catalogue has too few titles\n");
            std::exit(1);
        }
    };
    save(false, films);
    save(true, adult);
    return 0;
}
