#pragma once
// The system header that declares inet_pton() and in_addr, for code that only parses addresses.
#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#endif
