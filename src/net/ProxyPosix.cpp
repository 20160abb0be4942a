/*
 * Takes the proxy settings from ReadProxyVariables alone, unchanged.
 */
#include "net/Proxy.hpp"

namespace tw::net {

ProxyEnvironment ReadSystemProxy() {
    return ReadProxyVariables();
}

} // namespace tw::net
