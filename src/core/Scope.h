#pragma once

// The root scope: a container of lazily created, cached providers.
//
// A provider is created on its first read. While it is created it may watch
// other providers (it is then recreated when one of them changes), read them
// (no dependency) or listen to them (a reaction that runs on each change).
// Unless it is auto-disposed it keeps its value for the life of the scope; an
// auto-disposed provider drops its value once nothing watches it (checked on
// the next turn of the event loop, so a screen that rebuilds keeps it) and is
// created afresh on the next watch. A provider whose value changes in place
// (a controller publishing a new state, a future completing) calls the
// notifier it got from its Ref; watchers and dependents then hear of it.
//
// Everything runs on the UI thread; there is no locking.

#include <QObject>
#include <QPointer>
#include <QString>

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <vector>

namespace kivo::core {

class Scope;
class Ref;
struct ScopeEntry;

class ProviderBase {
public:
    ProviderBase(QString name, bool autoDispose) : m_name(std::move(name)), m_autoDispose(autoDispose) {}
    virtual ~ProviderBase() = default;
    ProviderBase(const ProviderBase &) = delete;
    ProviderBase &operator=(const ProviderBase &) = delete;

    const QString &name() const { return m_name; }
    bool autoDispose() const { return m_autoDispose; }

protected:
    friend class Scope;
    virtual std::any create(Ref &ref) const = 0;
    // A scope made an entry for this provider / dropped it. Family members
    // count them and leave their family when the last one goes.
    virtual void entryAdded() const {}
    virtual void entryDropped() const {}

private:
    QString m_name;
    bool m_autoDispose;
};

template<typename T>
class Provider : public ProviderBase {
public:
    using Value = T;
    using Factory = std::function<T(Ref &)>;
    Provider(QString name, Factory factory, bool autoDispose = false)
        : ProviderBase(std::move(name), autoDispose), m_factory(std::move(factory)) {}

protected:
    std::any create(Ref &ref) const override { return std::any(m_factory(ref)); }

private:
    Factory m_factory;
};

// A family of providers, one per key. Kept members stay for the life of the
// family; an auto-disposed member leaves the family once its value was
// disposed in every scope that had it (so a key asked for once does not hold
// a provider and a scope entry for good). Call the family again for a key
// rather than keeping the member it returned across turns of the event loop.
// Key needs operator<.
template<typename Key, typename T>
class Family {
public:
    using Factory = std::function<T(Ref &, const Key &)>;
    Family(QString name, Factory factory, bool autoDispose = false)
        : m_name(std::move(name)), m_factory(std::move(factory)), m_autoDispose(autoDispose) {}

    const Provider<T> &operator()(const Key &key) const {
        auto it = m_members.find(key);
        if (it == m_members.end()) {
            auto factory = m_factory;
            auto provider = std::make_unique<Member>(
                this, key, m_name, [factory, key](Ref &ref) { return factory(ref, key); }, m_autoDispose);
            it = m_members.emplace(key, std::move(provider)).first;
        }
        return *it->second;
    }
    std::size_t size() const { return m_members.size(); }
    // The keys that have a member now.
    std::vector<Key> keys() const {
        std::vector<Key> result;
        for (const auto &member : m_members)
            result.push_back(member.first);
        return result;
    }

private:
    class Member final : public Provider<T> {
    public:
        Member(const Family *family, Key key, QString name, typename Provider<T>::Factory factory, bool autoDispose)
            : Provider<T>(std::move(name), std::move(factory), autoDispose), m_family(family), m_key(std::move(key)) {}

    protected:
        void entryAdded() const override { ++m_entries; }
        void entryDropped() const override {
            if (--m_entries == 0 && this->autoDispose()) {
                // Destroys this member: nothing may touch it afterwards.
                const Family *family = m_family;
                const Key key = m_key;
                family->m_members.erase(key);
            }
        }

    private:
        const Family *m_family;
        Key m_key;
        mutable int m_entries = 0;
    };

    QString m_name;
    Factory m_factory;
    bool m_autoDispose;
    mutable std::map<Key, std::unique_ptr<Member>> m_members;
};

// Keeps a watch alive; dropping it ends the watch.
class Subscription {
public:
    Subscription() = default;
    Subscription(Scope *scope, ScopeEntry *entry, quint64 id);
    Subscription(Subscription &&other) noexcept;
    Subscription &operator=(Subscription &&other) noexcept;
    Subscription(const Subscription &) = delete;
    Subscription &operator=(const Subscription &) = delete;
    ~Subscription();
    void reset();
    explicit operator bool() const { return m_entry != nullptr; }

private:
    QPointer<Scope> m_scope;
    ScopeEntry *m_entry = nullptr;
    quint64 m_id = 0;
};

// A provider's error, raised again to each reader.
class ProviderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Handed to a provider while it is created.
class Ref {
public:
    // Reads the provider and recreates this one whenever it changes.
    template<typename T>
    T watch(const Provider<T> &provider);
    // Reads without a dependency.
    template<typename T>
    T read(const Provider<T> &provider);
    // Runs reaction on each change of the provider, for as long as this
    // provider's current value lives. The provider is created if needed.
    void listen(const ProviderBase &provider, std::function<void()> reaction);
    // Runs when this value is disposed (recreation, auto-dispose).
    void onDispose(std::function<void()> callback);
    // Tells watchers that this provider's value changed in place. Calls after
    // the value was disposed do nothing.
    std::function<void()> notifier() const;
    // Replaces this provider's value and notifies. Guarded like notifier().
    template<typename T>
    std::function<void(T)> setter() const;

    Scope &scope() const { return *m_scope; }

private:
    friend class Scope;
    Ref(Scope *scope, ScopeEntry *entry) : m_scope(scope), m_entry(entry) {}
    std::function<void(std::any)> anySetter() const;
    void link(const ProviderBase &provider);
    Scope *m_scope;
    ScopeEntry *m_entry;
};

class Scope : public QObject {
    Q_OBJECT
public:
    explicit Scope(QObject *parent = nullptr);
    ~Scope() override;

    template<typename T>
    T read(const Provider<T> &provider) {
        return std::any_cast<T>(valueOf(provider));
    }

    // Replaces how a provider is created (tests, previews). Set before the
    // provider's first read.
    template<typename T>
    void overrideWith(const Provider<T> &provider, std::function<T(Ref &)> factory) {
        m_overrides[&provider] = [factory = std::move(factory)](Ref &ref) { return std::any(factory(ref)); };
    }

    // Watches the provider: keeps it alive and calls onChange after each
    // change (recreation or in-place change).
    Subscription watch(const ProviderBase &provider, std::function<void()> onChange = {});

    // Disposes the provider's value; watched providers are created again at
    // once and their watchers told, others on their next read.
    void invalidate(const ProviderBase &provider);

    // Whether the provider currently holds a value (for tests and diagnostics).
    bool isCreated(const ProviderBase &provider) const;
    // How many providers have an entry here (for tests and diagnostics).
    std::size_t entryCount() const { return m_entries.size(); }
    int watcherCount(const ProviderBase &provider) const;

private:
    friend class Ref;
    friend class Subscription;

    const std::any &valueOf(const ProviderBase &provider);
    ScopeEntry &entryFor(const ProviderBase &provider);
    void build(ScopeEntry &entry);
    void dispose(ScopeEntry &entry);
    void changed(ScopeEntry &entry);
    void unsubscribe(ScopeEntry *entry, quint64 id);
    void scheduleDisposeCheck(ScopeEntry &entry);
    void setValue(ScopeEntry &entry, quint64 generation, std::any value);

    void dropEntry(ScopeEntry &entry);

    // Shared so that late notifiers and setters can tell a dropped entry.
    std::map<const ProviderBase *, std::shared_ptr<ScopeEntry>> m_entries;
    std::map<const ProviderBase *, std::function<std::any(Ref &)>> m_overrides;
    quint64 m_nextId = 1;
};

template<typename T>
T Ref::watch(const Provider<T> &provider) {
    link(provider);
    return m_scope->read(provider);
}

template<typename T>
T Ref::read(const Provider<T> &provider) {
    return m_scope->read(provider);
}

template<typename T>
std::function<void(T)> Ref::setter() const {
    auto set = anySetter();
    return [set](T value) { set(std::any(std::move(value))); };
}

} // namespace kivo::core
