// Looks at screenshots of the virtual display for the keyboard journeys:
//
//   e2e-screen-check drawn SHOT X Y W H    the focused tile at X,Y (W x H)
//                                          shows something, inside the
//                                          focus outline in the accent colour
//   e2e-screen-check differs A B X Y W H   the picture in that area changed
//                                          between shots A and B
//   e2e-screen-check shows SHOT X Y W H [alone]
//                                          a line of text is drawn at X,Y
//                                          (W x H), not the plain fill
//                                          around it, on a page that is not
//                                          blank (unless the message is
//                                          all the page shows: "alone")
//
// Exits 0 when it holds, 1 when not (with the figures on standard output),
// 2 on bad arguments or an unreadable shot.

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

namespace {

double luminance(QRgb pixel) { return 0.299 * qRed(pixel) + 0.587 * qGreen(pixel) + 0.114 * qBlue(pixel); }

// The accent (#E5484D) and what antialiasing leaves of it over a dark page.
bool accentLike(QRgb pixel) {
    const int r = qRed(pixel), g = qGreen(pixel), b = qBlue(pixel);
    return r >= 140 && r - g >= 70 && r - b >= 60;
}

bool readArea(char **argv, const QImage &image, QRect &area) {
    bool ok[4];
    area = QRect(QString::fromLocal8Bit(argv[0]).toInt(&ok[0]), QString::fromLocal8Bit(argv[1]).toInt(&ok[1]),
                 QString::fromLocal8Bit(argv[2]).toInt(&ok[2]), QString::fromLocal8Bit(argv[3]).toInt(&ok[3]));
    if (!(ok[0] && ok[1] && ok[2] && ok[3]))
        return false;
    area = area.intersected(image.rect());
    return area.width() >= 4 && area.height() >= 4;
}

QImage load(const char *path) {
    QImage image(QString::fromLocal8Bit(path));
    return image.isNull() ? image : image.convertToFormat(QImage::Format_RGB32);
}

// Part of the outline's length (sampled every 2 px along each edge) where a
// band 4 px either side of the edge holds an accent pixel.
double outlineCover(const QImage &image, const QRect &area) {
    constexpr int band = 4;
    const QRect bounds = image.rect();
    int samples = 0, covered = 0;
    auto probe = [&](int x, int y, int dx, int dy) {
        ++samples;
        for (int d = -band; d <= band; ++d) {
            const QPoint at(x + d * dx, y + d * dy);
            if (bounds.contains(at) && accentLike(image.pixel(at))) {
                ++covered;
                return;
            }
        }
    };
    for (int x = area.left(); x <= area.right(); x += 2) {
        probe(x, area.top(), 0, 1);
        probe(x, area.bottom(), 0, 1);
    }
    for (int y = area.top(); y <= area.bottom(); y += 2) {
        probe(area.left(), y, 1, 0);
        probe(area.right(), y, 1, 0);
    }
    return samples ? double(covered) / samples : 0;
}

int drawn(char **argv) {
    const QImage image = load(argv[0]);
    QRect area;
    if (image.isNull() || !readArea(argv + 1, image, area))
        return 2;
    // Inside the outline: variation and several colours, not one flat fill.
    const QRect inner = area.adjusted(4, 4, -4, -4);
    double sum = 0, squares = 0;
    std::set<QRgb> colours;
    for (int y = inner.top(); y <= inner.bottom(); ++y)
        for (int x = inner.left(); x <= inner.right(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            const double l = luminance(pixel);
            sum += l;
            squares += l * l;
            colours.insert(pixel & 0xf0f0f0);
        }
    const double n = double(inner.width()) * inner.height();
    const double deviation = std::sqrt(std::max(0.0, squares / n - (sum / n) * (sum / n)));
    const double cover = outlineCover(image, area);
    const bool ok = deviation >= 3 && colours.size() >= 4 && cover >= 0.5;
    std::printf("drawn: deviation %.1f, %zu colours, outline %.0f %% -> %s\n", deviation, colours.size(), cover * 100,
                ok ? "yes" : "no");
    return ok ? 0 : 1;
}

int differs(char **argv) {
    const QImage a = load(argv[0]), b = load(argv[1]);
    QRect area;
    if (a.isNull() || b.isNull() || a.size() != b.size() || !readArea(argv + 2, a, area))
        return 2;
    // The share of pixels whose brightness changed visibly, and whether the
    // later picture shows anything at all.
    long changed = 0;
    double sum = 0, squares = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const double la = luminance(a.pixel(x, y)), lb = luminance(b.pixel(x, y));
            if (std::abs(la - lb) > 8)
                ++changed;
            sum += lb;
            squares += lb * lb;
        }
    const double n = double(area.width()) * area.height();
    const double share = changed / n;
    const double deviation = std::sqrt(std::max(0.0, squares / n - (sum / n) * (sum / n)));
    const bool ok = share >= 0.005 && deviation >= 3;
    std::printf("differs: %.2f %% of pixels changed, deviation %.1f -> %s\n", share * 100, deviation,
                ok ? "yes" : "no");
    return ok ? 0 : 1;
}

// The colour most pixels of the area have (in steps of 16 per channel).
QRgb commonColour(const QImage &image, const QRect &area) {
    std::map<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(x, y) & 0xf0f0f0];
    return std::max_element(counts.begin(), counts.end(),
                            [](const auto &a, const auto &b) { return a.second < b.second; })
        ->first;
}

int shows(char **argv, bool alone) {
    const QImage image = load(argv[0]);
    QRect area;
    if (image.isNull() || !readArea(argv + 1, image, area))
        return 2;
    // Ink: pixels well apart in brightness from the fill behind the text.
    // Glyphs cover part of the lines' box and reach across most of it.
    const double fill = luminance(commonColour(image, area) | 0x080808);
    long ink = 0;
    std::set<int> inkColumns, inkRows;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (std::abs(luminance(image.pixel(x, y)) - fill) >= 40) {
                ++ink;
                inkColumns.insert(x);
                inkRows.insert(y);
            }
    const double n = double(area.width()) * area.height();
    const double share = ink / n;
    const double across = double(inkColumns.size()) / area.width();
    const double down = double(inkRows.size()) / area.height();
    // The page around the text: more than a flat fill.
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            if (!area.contains(x, y))
                colours.insert(image.pixel(x, y) & 0xf0f0f0);
    const bool text = share >= 0.04 && share <= 0.7 && across >= 0.3 && down >= 0.4;
    const bool page = alone || colours.size() >= 12;
    std::printf("shows: ink %.1f %% across %.0f %% down %.0f %%, page %zu colours -> %s\n", share * 100, across * 100,
                down * 100, colours.size(), text && page ? "yes" : "no");
    return text && page ? 0 : 1;
}

} // namespace

int main(int argc, char **argv) {
    const QString command = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (command == QLatin1String("drawn") && argc == 7)
        return drawn(argv + 2);
    if (command == QLatin1String("differs") && argc == 8)
        return differs(argv + 2);
    if (command == QLatin1String("shows") && (argc == 7 || (argc == 8 && QLatin1String(argv[7]) == "alone")))
        return shows(argv + 2, argc == 8);
    std::fprintf(stderr,
                 "usage: e2e-screen-check drawn SHOT X Y W H | differs A B X Y W H | shows SHOT X Y W H [alone]\n");
    return 2;
}
