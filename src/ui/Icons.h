/*
 * Maps names to single characters of an icon font, so that QML can draw an icon as ordinary text.
 * A binding reads a property, the property calls a static getter, and the getter turns a fixed
 * code point into a one-character string. The text must be drawn in the family that fontFamily
 * gives, because the code points lie in Unicode's private use area and mean nothing in other
 * fonts. No instance holds state and no value changes, hence CONSTANT without change signals. A
 * new icon needs both a getter and a Q_PROPERTY; without the property, QML reads undefined.
 */
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace kivo::ui {

// The glyphs of the app's icon font, by name: `Icon { glyph: Icons.search }`
// draws one. Sidebar entries come in pairs, the idle glyph (outlined where
// the font has an outlined form) and the selected one (filled).
class Icons : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)
    Q_PROPERTY(QString home READ home CONSTANT)
    Q_PROPERTY(QString homeSelected READ homeSelected CONSTANT)
    Q_PROPERTY(QString search READ search CONSTANT)
    Q_PROPERTY(QString searchSelected READ searchSelected CONSTANT)
    Q_PROPERTY(QString live READ live CONSTANT)
    Q_PROPERTY(QString liveSelected READ liveSelected CONSTANT)
    Q_PROPERTY(QString movies READ movies CONSTANT)
    Q_PROPERTY(QString moviesSelected READ moviesSelected CONSTANT)
    Q_PROPERTY(QString series READ series CONSTANT)
    Q_PROPERTY(QString seriesSelected READ seriesSelected CONSTANT)
    Q_PROPERTY(QString watchLater READ watchLater CONSTANT)
    Q_PROPERTY(QString watchLaterSelected READ watchLaterSelected CONSTANT)
    Q_PROPERTY(QString adult READ adult CONSTANT)
    Q_PROPERTY(QString adultSelected READ adultSelected CONSTANT)
    Q_PROPERTY(QString account READ account CONSTANT)
    Q_PROPERTY(QString accountSelected READ accountSelected CONSTANT)
    Q_PROPERTY(QString chevronRight READ chevronRight CONSTANT)
    Q_PROPERTY(QString arrowBack READ arrowBack CONSTANT)
    Q_PROPERTY(QString person READ person CONSTANT)
    Q_PROPERTY(QString tv READ tv CONSTANT)
    Q_PROPERTY(QString error READ error CONSTANT)
    Q_PROPERTY(QString warning READ warning CONSTANT)
    Q_PROPERTY(QString play READ play CONSTANT)
    Q_PROPERTY(QString pause READ pause CONSTANT)
    Q_PROPERTY(QString replay10 READ replay10 CONSTANT)
    Q_PROPERTY(QString forward10 READ forward10 CONSTANT)
    Q_PROPERTY(QString fullscreen READ fullscreen CONSTANT)
    Q_PROPERTY(QString fullscreenExit READ fullscreenExit CONSTANT)
    Q_PROPERTY(QString lock READ lock CONSTANT)
    Q_PROPERTY(QString refresh READ refresh CONSTANT)
    Q_PROPERTY(QString premium READ premium CONSTANT)
    Q_PROPERTY(QString stream READ stream CONSTANT)
    Q_PROPERTY(QString check READ check CONSTANT)
    Q_PROPERTY(QString backspace READ backspace CONSTANT)
    Q_PROPERTY(QString remove READ remove CONSTANT)
    Q_PROPERTY(QString keyboard READ keyboard CONSTANT)
    Q_PROPERTY(QString spaceBar READ spaceBar CONSTANT)
    Q_PROPERTY(QString clearText READ clearText CONSTANT)
    Q_PROPERTY(QString subtitles READ subtitles CONSTANT)
public:
    // The default argument lets the QML engine build the singleton itself, which takes a
    // constructor callable without arguments. C++ code can call the static getters without an
    // instance.
    explicit Icons(QObject *parent = nullptr);

    // The family of the icon font, loaded from the resources on first use.
    static QString fontFamily();
    // Where the font sits in the resources.
    static QString fontResource();

    // Both halves of this pair give the same character, as do those of search, live, movies,
    // series and adult. For these the glyph alone does not show which entry is selected, so the
    // view has to mark it some other way.
    static QString home() { return glyph(0xe88a); }
    static QString homeSelected() { return glyph(0xe88a); }
    static QString search() { return glyph(0xe8b6); }
    static QString searchSelected() { return glyph(0xe8b6); }
    static QString live() { return glyph(0xe639); } // live_tv
    static QString liveSelected() { return glyph(0xe639); }
    static QString movies() { return glyph(0xe02c); } // movie
    static QString moviesSelected() { return glyph(0xe02c); }
    static QString series() { return glyph(0xe04a); } // video_library
    static QString seriesSelected() { return glyph(0xe04a); }
    // This pair does differ: U+E867 when idle, U+E866 when selected.
    static QString watchLater() { return glyph(0xe867); }         // bookmark_border
    static QString watchLaterSelected() { return glyph(0xe866); } // bookmark
    static QString adult() { return glyph(0xe01e); }              // explicit
    static QString adultSelected() { return glyph(0xe01e); }
    // The selected half, U+E853, is a different drawing, not the filled form of this one; person()
    // below is a third code point, U+E7FD.
    static QString account() { return glyph(0xe7ff); }         // person_outline
    static QString accountSelected() { return glyph(0xe853); } // account_circle
    static QString chevronRight() { return glyph(0xe5cc); }
    static QString arrowBack() { return glyph(0xe5c4); }
    static QString person() { return glyph(0xe7fd); }
    static QString tv() { return glyph(0xe333); }
    static QString error() { return glyph(0xe000); }
    static QString warning() { return glyph(0xe002); }
    // Play and pause are separate constants, so a button that toggles has to choose between them
    // in its own binding; neither property ever signals a change.
    static QString play() { return glyph(0xe037); } // play_arrow
    static QString pause() { return glyph(0xe034); }
    static QString replay10() { return glyph(0xe059); }
    static QString forward10() { return glyph(0xe056); }
    static QString fullscreen() { return glyph(0xe5d0); }
    static QString fullscreenExit() { return glyph(0xe5d1); }
    static QString lock() { return glyph(0xe897); }
    static QString refresh() { return glyph(0xe5d5); }
    static QString premium() { return glyph(0xe7af); } // workspace_premium
    static QString stream() { return glyph(0xe9e9); }  // stream
    static QString check() { return glyph(0xe5ca); }
    static QString backspace() { return glyph(0xe14a); }
    static QString remove() { return glyph(0xe15d); } // remove_circle_outline
    static QString keyboard() { return glyph(0xe312); }
    static QString spaceBar() { return glyph(0xe256); }  // space_bar
    static QString clearText() { return glyph(0xe14c); } // clear
    static QString subtitles() { return glyph(0xe048); } // subtitles

private:
    // One char16_t is one UTF-16 unit, so 0xe88a becomes a string of length 1. A code point above
    // 0xffff does not fit: 0x1f50d would be cut to 0xf50d, and would need a surrogate pair
    // instead.
    static QString glyph(char16_t codepoint) { return QString(QChar(codepoint)); }
};

} // namespace kivo::ui
