#pragma once
// Failures of the operating-system layer are Windows error numbers on every
// build; the engine maps them to its own codes. Nothing in this layer throws.
#include <cstdint>

constexpr uint32_t OS_ERROR_SUCCESS = 0;
constexpr uint32_t OS_ERROR_INVALID_FUNCTION = 1;
constexpr uint32_t OS_ERROR_FILE_NOT_FOUND = 2;
constexpr uint32_t OS_ERROR_PATH_NOT_FOUND = 3;
constexpr uint32_t OS_ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr uint32_t OS_ERROR_ACCESS_DENIED = 5;
constexpr uint32_t OS_ERROR_INVALID_HANDLE = 6;
constexpr uint32_t OS_ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr uint32_t OS_ERROR_NOT_SAME_DEVICE = 17;
constexpr uint32_t OS_ERROR_SHARING_VIOLATION = 32;
constexpr uint32_t OS_ERROR_LOCK_VIOLATION = 33;
constexpr uint32_t OS_ERROR_WRITE_FAULT = 29;
constexpr uint32_t OS_ERROR_HANDLE_EOF = 38;
constexpr uint32_t OS_ERROR_NOT_SUPPORTED = 50;
constexpr uint32_t OS_ERROR_FILE_EXISTS = 80;
constexpr uint32_t OS_ERROR_INVALID_PARAMETER = 87;
constexpr uint32_t OS_ERROR_BROKEN_PIPE = 109;
constexpr uint32_t OS_ERROR_DISK_FULL = 112;
constexpr uint32_t OS_ERROR_INSUFFICIENT_BUFFER = 122;
constexpr uint32_t OS_ERROR_NEGATIVE_SEEK = 131;
constexpr uint32_t OS_ERROR_DIR_NOT_EMPTY = 145;
constexpr uint32_t OS_ERROR_NOT_LOCKED = 158;
constexpr uint32_t OS_ERROR_BUSY = 170;
constexpr uint32_t OS_ERROR_ALREADY_EXISTS = 183;
constexpr uint32_t OS_ERROR_FILENAME_EXCED_RANGE = 206;
constexpr uint32_t OS_ERROR_FILE_TOO_LARGE = 223;
constexpr uint32_t OS_ERROR_DIRECTORY = 267;
constexpr uint32_t OS_ERROR_TIMEOUT = 1460;
constexpr uint32_t OS_ERROR_IO_DEVICE = 1117;

// Socket errors, with the numbers of the Windows socket library.
constexpr uint32_t OS_WSAEINTR = 10004;
constexpr uint32_t OS_WSAEBADF = 10009;
constexpr uint32_t OS_WSAEACCES = 10013;
constexpr uint32_t OS_WSAEFAULT = 10014;
constexpr uint32_t OS_WSAEINVAL = 10022;
constexpr uint32_t OS_WSAEMFILE = 10024;
constexpr uint32_t OS_WSAEWOULDBLOCK = 10035;
constexpr uint32_t OS_WSAEINPROGRESS = 10036;
constexpr uint32_t OS_WSAENOTSOCK = 10038;
constexpr uint32_t OS_WSAEMSGSIZE = 10040;
constexpr uint32_t OS_WSAEAFNOSUPPORT = 10047;
constexpr uint32_t OS_WSAEADDRINUSE = 10048;
constexpr uint32_t OS_WSAEADDRNOTAVAIL = 10049;
constexpr uint32_t OS_WSAENETDOWN = 10050;
constexpr uint32_t OS_WSAENETUNREACH = 10051;
constexpr uint32_t OS_WSAECONNABORTED = 10053;
constexpr uint32_t OS_WSAECONNRESET = 10054;
constexpr uint32_t OS_WSAENOBUFS = 10055;
constexpr uint32_t OS_WSAEISCONN = 10056;
constexpr uint32_t OS_WSAENOTCONN = 10057;
constexpr uint32_t OS_WSAESHUTDOWN = 10058;
constexpr uint32_t OS_WSAETIMEDOUT = 10060;
constexpr uint32_t OS_WSAECONNREFUSED = 10061;
constexpr uint32_t OS_WSAEHOSTUNREACH = 10065;
constexpr uint32_t OS_WSAHOST_NOT_FOUND = 11001;
constexpr uint32_t OS_WSATRY_AGAIN = 11002;
constexpr uint32_t OS_WSANO_DATA = 11004;

// The error of the calling thread's last failed call (like the system's
// last-error value: successful calls leave it alone).
uint32_t OsGetLastError();
void OsSetLastError(uint32_t error);
