/*
 * Creates provider values on demand, caches them in one entry per provider, and passes changes on
 * to whatever depends on them. Reading or watching builds a missing value; a change disposes the
 * dependents, rebuilds those that are watched, and then calls the watchers. Each build and each
 * disposal advances the entry's generation, which makes callbacks handed out earlier stale.
 * Entries of auto-dispose providers are removed from the event loop once nothing watches or
 * depends on them.
 */
#include "core/Scope.h"

#include <QTimer>

#include <optional>

namespace kivo::core {

// Dependencies and dependents mirror each other: link adds both sides and dispose removes both.
// Watchers survive a disposal, while listens and disposers belong to a single build.
struct ScopeEntry {
    const ProviderBase *provider = nullptr;
    std::any value;
    std::exception_ptr error;
    bool created = false;
    bool building = false;
    bool disposeCheckPending = false;
    quint64 generation = 0;
    std::set<ScopeEntry *> dependencies;
    std::set<ScopeEntry *> dependents;
    std::map<quint64, std::function<void()>> watchers;
    std::vector<Subscription> listens;
    std::vector<std::function<void()>> disposers;
    // A value published while the provider was still being created.
    std::optional<std::any> earlyValue;
};

// --- Subscription -----------------------------------------------------------

Subscription::Subscription(Scope *scope, ScopeEntry *entry, quint64 id) : m_scope(scope), m_entry(entry), m_id(id) {}

Subscription::Subscription(Subscription &&other) noexcept
    : m_scope(other.m_scope), m_entry(other.m_entry), m_id(other.m_id) {
    // Only one Subscription may own the watcher id, so the source is emptied and its destructor
    // unsubscribes nothing.
    other.m_entry = nullptr;
}

Subscription &Subscription::operator=(Subscription &&other) noexcept {
    if (this != &other) {
        reset();
        m_scope = other.m_scope;
        m_entry = other.m_entry;
        m_id = other.m_id;
        other.m_entry = nullptr;
    }
    return *this;
}

Subscription::~Subscription() { reset(); }

void Subscription::reset() {
    if (m_entry && m_scope)
        m_scope->unsubscribe(m_entry, m_id);
    m_entry = nullptr;
}

// --- Ref --------------------------------------------------------------------

void Ref::link(const ProviderBase &provider) {
    auto &dependency = m_scope->entryFor(provider);
    if (&dependency == m_entry)
        throw ProviderError("A provider cannot watch itself");
    // Both are sets, so linking the same provider twice in a build has no further effect.
    m_entry->dependencies.insert(&dependency);
    dependency.dependents.insert(m_entry);
}

void Ref::listen(const ProviderBase &provider, std::function<void()> reaction) {
    // Makes no dependency edge: a change runs the reaction but does not rebuild this entry. The
    // subscription ends when the entry is disposed.
    m_entry->listens.push_back(m_scope->watch(provider, std::move(reaction)));
}

void Ref::onDispose(std::function<void()> callback) { m_entry->disposers.push_back(std::move(callback)); }

std::function<void()> Ref::notifier() const {
    QPointer<Scope> scope = m_scope;
    std::weak_ptr<ScopeEntry> weak = m_scope->m_entries.at(m_entry->provider);
    // Ties the function to this build. If it was taken at generation 1, a disposal makes it 2 and
    // a rebuild 3, so the old function never fires again.
    const quint64 generation = m_entry->generation;
    return [scope, weak, generation] {
        const auto entry = weak.lock();
        if (scope && entry && entry->created && entry->generation == generation)
            scope->changed(*entry);
    };
}

std::function<void(std::any)> Ref::anySetter() const {
    QPointer<Scope> scope = m_scope;
    std::weak_ptr<ScopeEntry> weak = m_scope->m_entries.at(m_entry->provider);
    const quint64 generation = m_entry->generation;
    // Unlike the notifier, this does not test created, because setValue also accepts a value that
    // arrives during the build.
    return [scope, weak, generation](std::any value) {
        const auto entry = weak.lock();
        if (scope && entry)
            scope->setValue(*entry, generation, std::move(value));
    };
}

// --- Scope ------------------------------------------------------------------

Scope::Scope(QObject *parent) : QObject(parent) {}

Scope::~Scope() {
    // Values may hold subscriptions to other entries: drop every value while
    // all entries still exist, then the entries.
    for (auto &[provider, entry] : m_entries) {
        entry->listens.clear();
        entry->disposers.clear();
        entry->disposeCheckPending = true; // no more checks
    }
    for (auto &[provider, entry] : m_entries)
        entry->value.reset();
    auto entries = std::move(m_entries);
    m_entries.clear();
    for (auto &[provider, entry] : entries)
        provider->entryDropped();
}

ScopeEntry &Scope::entryFor(const ProviderBase &provider) {
    auto it = m_entries.find(&provider);
    if (it == m_entries.end()) {
        auto entry = std::make_shared<ScopeEntry>();
        entry->provider = &provider;
        it = m_entries.emplace(&provider, std::move(entry)).first;
        provider.entryAdded();
    }
    return *it->second;
}

void Scope::build(ScopeEntry &entry) {
    if (entry.building)
        throw ProviderError("Provider cycle at " + entry.provider->name().toStdString());
    // The cycle check above stands outside the try, so its error goes to the caller and does not
    // overwrite the state of the build in progress.
    entry.building = true;
    ++entry.generation;
    Ref ref(this, &entry);
    try {
        const auto over = m_overrides.find(entry.provider);
        entry.value = over != m_overrides.end() ? over->second(ref) : entry.provider->create(ref);
        // A load may finish inside create, before create returns its loading value. The published
        // value is newer, so it wins.
        if (entry.earlyValue)
            entry.value = std::move(*entry.earlyValue);
        entry.error = nullptr;
    } catch (...) {
        entry.value.reset();
        entry.error = std::current_exception();
    }
    entry.earlyValue.reset();
    entry.building = false;
    // Also set after a failure: valueOf then rethrows the stored error without retrying, until the
    // entry is disposed or a value is set.
    entry.created = true;
}

const std::any &Scope::valueOf(const ProviderBase &provider) {
    auto &entry = entryFor(provider);
    if (!entry.created) {
        build(entry);
        // A plain read leaves no watcher, so without this check an auto-dispose value would stay
        // after its only use.
        scheduleDisposeCheck(entry);
    }
    if (entry.error)
        std::rethrow_exception(entry.error);
    return entry.value;
}

void Scope::dispose(ScopeEntry &entry) {
    if (!entry.created)
        return;
    // Cleared before any callback runs, so a nested dispose of this entry returns at once.
    entry.created = false;
    ++entry.generation;
    auto disposers = std::move(entry.disposers);
    entry.disposers.clear();
    for (auto &callback : disposers)
        callback();
    auto listens = std::move(entry.listens);
    entry.listens.clear();
    listens.clear();
    const auto dependencies = std::move(entry.dependencies);
    entry.dependencies.clear();
    for (ScopeEntry *dependency : dependencies) {
        dependency->dependents.erase(&entry);
        scheduleDisposeCheck(*dependency);
    }
    // The value is destroyed last, when the entry is already empty, so code run by its destructor
    // finds no half-disposed state.
    std::any old = std::move(entry.value);
    entry.value.reset();
    entry.error = nullptr;
    old.reset();
}

void Scope::changed(ScopeEntry &entry) {
    // Iterates over a copy, since dispose erases from the original set and a rebuild inserts into
    // it again.
    const auto dependents = entry.dependents;
    for (ScopeEntry *dependent : dependents) {
        if (!dependent->created)
            continue;
        dispose(*dependent);
        // An unwatched dependent stays disposed and is built at its next read.
        if (!dependent->watchers.empty())
            build(*dependent);
        changed(*dependent);
    }
    // Watchers run after the dependents are handled. The copy lets a callback subscribe or
    // unsubscribe; watchers added meanwhile wait for the next change.
    const auto watchers = entry.watchers;
    for (const auto &[id, callback] : watchers) {
        // A watcher dropped by an earlier callback is not called.
        if (!entry.watchers.contains(id) || !callback)
            continue;
        callback();
    }
}

void Scope::setValue(ScopeEntry &entry, quint64 generation, std::any value) {
    // Drops a late result from an earlier build, such as a load that finishes after an
    // invalidation.
    if (entry.generation != generation)
        return;
    if (entry.building) {
        entry.earlyValue = std::move(value);
        return;
    }
    if (!entry.created)
        return;
    entry.value = std::move(value);
    entry.error = nullptr;
    changed(entry);
}

Subscription Scope::watch(const ProviderBase &provider, std::function<void()> onChange) {
    auto &entry = entryFor(provider);
    // A provider whose create throws can still be watched: build stores the error, and the watcher
    // hears of a later value.
    if (!entry.created) {
        build(entry);
    }
    const quint64 id = m_nextId++;
    entry.watchers.emplace(id, std::move(onChange));
    return Subscription(this, &entry, id);
}

void Scope::unsubscribe(ScopeEntry *entry, quint64 id) {
    entry->watchers.erase(id);
    scheduleDisposeCheck(*entry);
}

void Scope::scheduleDisposeCheck(ScopeEntry &entry) {
    if (!entry.provider->autoDispose() || entry.disposeCheckPending)
        return;
    entry.disposeCheckPending = true;
    // Waiting for the event loop lets a value survive when its last watcher is replaced within the
    // same turn. The pending flag merges repeated requests into one check.
    QTimer::singleShot(0, this, [this, e = &entry] {
        e->disposeCheckPending = false;
        if (e->watchers.empty() && e->dependents.empty()) {
            dispose(*e);
            dropEntry(*e);
        }
    });
}

void Scope::dropEntry(ScopeEntry &entry) {
    // Only an entry that nothing refers to any more: no value, no watcher, no
    // dependent, no dependency.
    if (entry.created || entry.building || !entry.watchers.empty() || !entry.dependents.empty())
        return;
    // Copied first, because erasing can destroy the entry that holds the pointer.
    const ProviderBase *provider = entry.provider;
    m_entries.erase(provider);
    provider->entryDropped();
}

void Scope::invalidate(const ProviderBase &provider) {
    auto &entry = entryFor(provider);
    if (!entry.created)
        return;
    // Watchers stay registered through the disposal. With none, the value is rebuilt only when
    // next needed.
    dispose(entry);
    if (!entry.watchers.empty())
        build(entry);
    changed(entry);
}

bool Scope::isCreated(const ProviderBase &provider) const {
    const auto it = m_entries.find(&provider);
    // Also true for a provider whose create failed. The lookup adds no entry.
    return it != m_entries.end() && it->second->created;
}

int Scope::watcherCount(const ProviderBase &provider) const {
    const auto it = m_entries.find(&provider);
    return it == m_entries.end() ? 0 : int(it->second->watchers.size());
}

} // namespace kivo::core
