// Fixtures is the test setup's context property (tst_ui_quick.cpp).
// qmllint disable unqualified
import QtQuick
import QtTest
import Kivo.Ui

Item {
    id: root
    width: 1000
    height: 700

    Component {
        id: cardComponent
        ContentCard {
            width: 200
        }
    }
    Component {
        id: imageComponent
        RemoteImage {
            width: 120
            height: 180
        }
    }

    TestCase {
        name: "Cards"
        when: windowShown

        function findNamed(item, name) {
            if (!item)
                return null;
            if (item.objectName === name)
                return item;
            for (var i = 0; i < item.children.length; ++i) {
                var hit = findNamed(item.children[i], name);
                if (hit)
                    return hit;
            }
            return null;
        }

        function shownTexts(item) {
            var out = [];
            for (var i = 0; i < item.children.length; ++i) {
                var child = item.children[i];
                if (child.visible && child.text !== undefined)
                    out.push(child.text);
            }
            return out;
        }

        // Whatever ratio the grid gives, a live title is a 16:9 live card and
        // any other title a poster at the given ratio.
        function test_liveTitleIsWideInAPosterGrid() {
            var liveCard = createTemporaryObject(cardComponent, root, {
                summary: Fixtures.summary({ kind: "live", title: "Derby", home: "Lions", away: "" }),
                aspectRatio: 2 / 3
            });
            compare(liveCard.height, 200 * 9 / 16);
            verify(findNamed(liveCard.face, "timeLabel"));
            compare(findNamed(liveCard.face, "timeLabel").text, "LIVE");
            compare(findNamed(liveCard.face, "liveBadge").text, "Live");
            compare(findNamed(liveCard.face, "teamLine").text, "Lions");

            var poster = createTemporaryObject(cardComponent, root, {
                summary: Fixtures.summary({ kind: "movie", title: "Film" }),
                aspectRatio: 2 / 3
            });
            compare(poster.height, 300);
            verify(!findNamed(poster.face, "timeLabel"));
            compare(poster.focusedScale, 1.02);
        }

        // The face is one picture: what it drew is on its properties.
        function test_posterTexts() {
            var bare = createTemporaryObject(cardComponent, root, {
                summary: Fixtures.summary({ title: "Only A Title", posterUrl: "" })
            });
            tryCompare(bare.face, "titleLines", ["Only A Title"], 5000);
            compare(bare.face.metaLine, "");
            compare(bare.face.badges, []);
            verify(bare.face.showsPlaceholder);

            var full = createTemporaryObject(cardComponent, root, {
                summary: Fixtures.summary({
                    title: "Full",
                    year: "2024",
                    rating: "7.5",
                    isPremium: true,
                    isAdult: true,
                    resolution: "4K"
                })
            });
            tryCompare(full.face, "titleLines", ["Full"], 5000);
            compare(full.face.metaLine, "2024 \u2022 \u2B50 7.5");
            compare(full.face.badges, ["Premium", "18+", "4K"]);

            // A title too long for two lines ends the second in an ellipsis.
            var wordy = createTemporaryObject(cardComponent, root, {
                summary: Fixtures.summary({ title: "The Extraordinarily Long Adventures Of A Title That Never Ends" })
            });
            tryVerify(() => wordy.face.titleLines.length === 2, 5000);
            compare(wordy.face.titleLines[0].indexOf("The "), 0);
            verify(wordy.face.titleLines[1].endsWith("\u2026"), wordy.face.titleLines[1]);
        }

        // A card's picture: the TV-icon box without one or when it fails,
        // the poster when it loads; the progress ring only while loading.
        function test_cardImageStates_data() {
            return [{ tag: "no URL", name: "", status: Image.Null, box: true },
                    { tag: "fails to load", name: "missing.png", status: Image.Error, box: true },
                    { tag: "loads", name: "poster.png", status: Image.Ready, box: false }];
        }
        function test_cardImageStates(data) {
            var card = createTemporaryObject(cardComponent, root, {
                summary: Fixtures.summary({ title: "State", posterUrl: data.name.length > 0 ? Fixtures.imageUrl(data.name) : "" })
            });
            var face = findNamed(card.face, "poster");
            tryCompare(face, "status", data.status, 5000);
            compare(face.showsPlaceholder, data.box);
            verify(!findNamed(card.face, "imageProgress"));
        }

        // A picture that failed leaves the TV-icon box and is asked for
        // again later: once it can be had, the card shows it.
        function test_failedPictureIsTriedAgain() {
            var card = createTemporaryObject(cardComponent, root, {
                summary: Fixtures.summary({ title: "Later", posterUrl: Fixtures.imageUrl("later.png") })
            });
            var face = findNamed(card.face, "poster");
            tryCompare(face, "status", Image.Error, 5000);
            compare(Fixtures.imageRequests("later.png"), 1);
            Fixtures.saveImage("later.png");
            tryCompare(face, "status", Image.Ready, 12000);
            verify(!face.showsPlaceholder);
            compare(Fixtures.imageRequests("later.png"), 2);
        }

        function test_imageStates_data() {
            return [{ tag: "no URL", name: "", status: Image.Null, box: true },
                    { tag: "fails to load", name: "missing.png", status: Image.Error, box: true },
                    { tag: "loads", name: "poster.png", status: Image.Ready, box: false }];
        }
        function test_imageStates(data) {
            var image = createTemporaryObject(imageComponent, root, {
                source: data.name.length > 0 ? Fixtures.imageUrl(data.name) : ""
            });
            tryCompare(image, "status", data.status, 5000);
            compare(findNamed(image, "tvIcon").visible, data.box);
            verify(!findNamed(image, "imageProgress").visible);
        }

        // A card built again for the same picture (a row that rebuilds)
        // does not download it again.
        function test_rebuiltCardDoesNotDownloadAgain() {
            // A file of its own, counted alone: a request of an earlier test
            // can still be on its way.
            var summary = Fixtures.summary({ title: "Again", posterUrl: Fixtures.imageUrl("again.png") });
            var before = Fixtures.imageRequests("again.png");
            var first = createTemporaryObject(cardComponent, root, { summary: summary });
            tryCompare(findNamed(first.face, "poster"), "status", Image.Ready, 5000);
            compare(Fixtures.imageRequests("again.png"), before + 1);
            first.destroy();
            var second = createTemporaryObject(cardComponent, root, { summary: summary });
            tryCompare(findNamed(second.face, "poster"), "status", Image.Ready, 5000);
            // A plain image of the same picture finds it in the disk cache.
            var image = createTemporaryObject(imageComponent, root, { source: summary.posterUrl });
            tryCompare(image, "status", Image.Ready, 5000);
            compare(Fixtures.imageRequests("again.png"), before + 1);
            compare(Fixtures.imageRequests("again.png"), before + 1);
        }
    }
}
