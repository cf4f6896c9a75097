// Fixtures is the test setup's context property (tst_ui_quick.cpp).
// qmllint disable unqualified
import QtQuick
import QtTest
import Kivo.Ui

// The scaled canvas: what is laid out in layout units on a canvas three
// times as large as the design (a 3840 x 2160 window) asks for its pictures
// at the pixels the screen shows of them.
Item {
    id: root
    width: 1000
    height: 700

    // Stands in for the window's root at the size given.
    Component {
        id: stageComponent
        Item {
            property alias canvas: canvas
            UiCanvas {
                id: canvas
            }
        }
    }
    Component {
        id: posterComponent
        PosterFace {
            width: 100
            height: 150
        }
    }
    Component {
        id: imageComponent
        RemoteImage {
            width: 120
            height: 80
        }
    }

    TestCase {
        name: "Canvas"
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

        function stage(width, height) {
            return createTemporaryObject(stageComponent, root, { width: width, height: height });
        }

        function test_canvasFollowsItsWindow_data() {
            return [{ tag: "720p", w: 1280, h: 720, factor: 1, lw: 1280, lh: 720 },
                    { tag: "1080p", w: 1920, h: 1080, factor: 1.5, lw: 1280, lh: 720 },
                    { tag: "4K", w: 3840, h: 2160, factor: 3, lw: 1280, lh: 720 },
                    { tag: "minimum window", w: 800, h: 600, factor: 600 / 720, lw: 960, lh: 720 }];
        }
        function test_canvasFollowsItsWindow(data) {
            var s = stage(data.w, data.h);
            fuzzyCompare(s.canvas.factor, data.factor, 1e-9);
            fuzzyCompare(s.canvas.width, data.lw, 1e-6);
            fuzzyCompare(s.canvas.height, data.lh, 1e-6);
            fuzzyCompare(s.canvas.scale, data.factor, 1e-9);
            // Resized, it follows.
            s.width = 1920;
            s.height = 1080;
            fuzzyCompare(s.canvas.factor, 1.5, 1e-9);
            compare(s.canvas.width, 1280);
        }

        // A card face on a canvas scaled three times is composed at three
        // times its size, and again at its size once the window shrinks.
        function test_cardFaceAtTheDrawnPixels() {
            var s = stage(3840, 2160);
            var face = createTemporaryObject(posterComponent, s.canvas, {
                summary: Fixtures.summary({ title: "Sharp", posterUrl: Fixtures.imageUrl("poster.png") })
            });
            tryCompare(face, "status", Image.Ready, 5000);
            tryCompare(face, "pixels", Qt.size(300, 450), 5000);
            s.width = 1280;
            s.height = 720;
            tryCompare(face, "pixels", Qt.size(100, 150), 5000);
        }

        // A network picture is decoded at the pixels it covers.
        function test_pictureAtTheDrawnPixels() {
            var s = stage(3840, 2160);
            var image = createTemporaryObject(imageComponent, s.canvas, { source: Fixtures.imageUrl("poster.png") });
            var picture = findNamed(image, "picture");
            tryCompare(image, "status", Image.Ready, 5000);
            compare(picture.sourceSize, Qt.size(360, 240));
            // Off any canvas, at its own size.
            var plain = createTemporaryObject(imageComponent, root, { source: Fixtures.imageUrl("poster.png") });
            tryCompare(plain, "status", Image.Ready, 5000);
            compare(findNamed(plain, "picture").sourceSize, Qt.size(120, 80));
            compare(plain.UiCanvas.factor, 1);
            compare(image.UiCanvas.factor, 3);
        }
    }
}
