/*
 * Registers the bundled icon font with Qt when its family is first asked for, and hands out the
 * resulting family name.
 */
#include "ui/Icons.h"

#include "ui/Log.h"

#include <QFontDatabase>

namespace kivo::ui {

Icons::Icons(QObject *parent) : QObject(parent) {}

QString Icons::fontResource() { return QStringLiteral(":/qt/qml/Kivo/Ui/fonts/MaterialIcons-Regular.ttf"); }

QString Icons::fontFamily() {
    // The initialiser runs once, even with concurrent first callers, so a failed load is
    // remembered too: one warning, no retry.
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(fontResource());
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (families.isEmpty()) {
            qCWarning(lcUi) << "The icon font could not be loaded; icons will be missing";
            return QString();
        }
        return families.first();
    }();
    return family;
}

} // namespace kivo::ui
