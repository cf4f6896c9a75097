#pragma once

// What the pages over one looked-up record (a title's detail page, an actor's
// page) share: their arguments, given by the opener before the page
// completes and fixed from then on; the scope they watch their lookup in
// (the QML engine's, or the one tests hand in); and what fills them, read
// off the lookup's value (progress, failure, "not found", the record).

#include "core/AsyncValue.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <exception>
#include <utility>

namespace kivo::core {
class Scope;
}

namespace kivo::screens {

class DetailAreas : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Enumeration only")
public:
    // What fills the page.
    enum class Area { Loading, Failed, NotFound, Ready };
    Q_ENUM(Area)
    // What choosing an episode does.
    enum class EpisodeChoice { Nothing, Play, ChooseServer };
    Q_ENUM(EpisodeChoice)
};
using DetailArea = DetailAreas::Area;

// A lookup that failed because the service does not know the title or
// actor (404): the page says "not found" rather than "failed".
bool isNotFound(std::exception_ptr error);

// How long the detail page's notices show.
inline constexpr int kNoticeMs = 2000;

class RecordPage : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ANONYMOUS
public:
    void classBegin() override {}
    // Takes the QML engine's scope and starts; without one, fails.
    void componentComplete() override;

    DetailArea area() const { return m_area; }
    QString errorMessage() const { return m_error; }

    // The lookup again after a failure.
    Q_INVOKABLE void retry();

Q_SIGNALS:
    void argumentsChanged();

protected:
    // `page` names the page in the log ("detail", "actor").
    RecordPage(const char *page, QObject *parent);

    // Over a given scope (tests): starts at once.
    void startIn(core::Scope *scope);
    // Watches the lookup and fills the page.
    virtual void start() = 0;
    // Drops the lookup's value, so that it is asked for again.
    virtual void invalidateLookup() = 0;
    // What fills the page changed.
    virtual void notifyFilled() = 0;

    bool started() const { return m_scope != nullptr; }
    // Sets an argument, unless the page has started.
    template<typename T>
    void setArgument(T &argument, const T &value) {
        if (started() || value == argument)
            return;
        argument = value;
        Q_EMIT argumentsChanged();
    }

    // The area the lookup's value fills the page with, and its record when
    // ready (null otherwise); sets or clears the failure's text.
    template<typename Record>
    std::pair<DetailArea, Record> readLookup(const core::AsyncValue<Record> &value) {
        m_error.clear();
        if (value.hasError())
            return {readFailure(value.exception(), value.errorMessage()), Record()};
        if (!value.hasValue())
            return {DetailArea::Loading, Record()};
        Record record = *value.value();
        return {record ? DetailArea::Ready : DetailArea::NotFound, record};
    }

    core::Scope *m_scope = nullptr;
    QString m_slug;
    DetailArea m_area = DetailArea::Loading;
    QString m_error;

private:
    DetailArea readFailure(std::exception_ptr error, const QString &message);

    const char *m_page;
};

} // namespace kivo::screens
