// RuntimePlugin<State>: the per-context state of a set of runtime hooks, kept
// as a gSOAP plug-in so that it lives and dies with its context (copies of a
// context are not used, so a copy gets none). State is default-constructed
// and names its plug-in with `static constexpr char pluginId[]`; a State whose
// construction can fail has `bool ready() const`, and is then not kept.
#pragma once

#include <stdsoap2.h>

#include <type_traits>
#include <utility>

template<typename State> class RuntimePlugin
{
public:
    // The context's state, or null when none is registered.
    static State *find(struct soap *soap)
    {
        return static_cast<State *>(soap_lookup_plugin(soap, State::pluginId));
    }

    // Registers a new state on the context and returns it in `state`. Returns
    // the runtime's error code, 0 on success. The caller saves the hooks that
    // it wraps in the state, then installs its own.
    static int add(struct soap *soap, State *&state)
    {
        const int registered = soap_register_plugin_arg(soap, create, nullptr);
        state = registered == SOAP_OK ? find(soap) : nullptr;
        return registered;
    }

private:
    template<typename T, typename = void> struct HasReady : std::false_type {
    };
    template<typename T>
    struct HasReady<T, std::void_t<decltype(std::declval<const T &>().ready())>> : std::true_type {
    };

    static void destroy(struct soap *, struct soap_plugin *plugin)
    {
        delete static_cast<State *>(plugin->data);
    }

    static int create(struct soap *, struct soap_plugin *plugin, void *)
    {
        auto *state = new State;
        if constexpr (HasReady<State>::value) {
            if (!state->ready()) {
                delete state;
                return SOAP_EOM;
            }
        }
        plugin->id = State::pluginId;
        plugin->data = state;
        plugin->fcopy = nullptr;
        plugin->fdelete = destroy;
        return SOAP_OK;
    }
};
