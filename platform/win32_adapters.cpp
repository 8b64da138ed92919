// The network adapters' DNS suffixes, from IP Helper. Apart from win32_os.cpp because the adapter
// list's types come with the Winsock 2 headers, which cannot share a file with Winsock 1.1's.
#include <winsock2.h>

#include <iphlpapi.h>

#include <vector>

#include "platform/win32_os.h"

std::vector<std::string> Win32Os::dnsSuffixes() {
  // IP Helper's advice: start with 15 KB, and take the size it asks for when that is too little
  // (an adapter may come between the two calls, so ask again, a few times at most).
  ULONG size = 15 * 1024;
  std::vector<unsigned char> list;
  ULONG result = ERROR_BUFFER_OVERFLOW;
  for (int attempt = 0; attempt < 3 && result == ERROR_BUFFER_OVERFLOW; ++attempt) {
    list.resize(size);
    result = ::GetAdaptersAddresses(
        AF_UNSPEC,
        GAA_FLAG_SKIP_UNICAST | GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST |
            GAA_FLAG_SKIP_DNS_SERVER | GAA_FLAG_SKIP_FRIENDLY_NAME,
        nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(list.data()), &size);
  }
  std::vector<std::string> suffixes;
  if (result != NO_ERROR) return suffixes;
  for (auto* adapter = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(list.data()); adapter != nullptr;
       adapter = adapter->Next) {
    if (adapter->DnsSuffix == nullptr || adapter->DnsSuffix[0] == L'\0') continue;
    char text[256];  // DNS names are at most 255 characters; a longer one is no name
    const int length = ::WideCharToMultiByte(CP_ACP, 0, adapter->DnsSuffix, -1, text, sizeof text,
                                             nullptr, nullptr);
    if (length > 1) suffixes.emplace_back(text, static_cast<std::size_t>(length - 1));
  }
  return suffixes;
}
