// Prints the SHA-256 of one file as 64 lowercase hexadecimal digits and a line end, as the first
// word of `certutil -hashfile FILE SHA256` and of sha256sum: install-pages.cmd compares a page on
// drive C with the pages releases shipped. The hash is the system's own (CNG, Vista and later).
// Usage: sha256 FILE   Exit code 0, or 1 with a line on standard error when the file cannot be
// read (missing, a folder, held by another program without read sharing).
#include <windows.h>

#include <bcrypt.h>

#include <cstdio>
#include <cwchar>

namespace {

constexpr DWORD kDigestBytes = 32;
constexpr DWORD kChunkBytes = 64 * 1024;

// The file's digest into `digest`; false when the file or the hash failed.
bool hashFile(const wchar_t* path, unsigned char (&digest)[kDigestBytes]) {
  HANDLE file = ::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  bool ok = BCRYPT_SUCCESS(
                ::BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0)) &&
            BCRYPT_SUCCESS(::BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0));
  static unsigned char chunk[kChunkBytes];
  while (ok) {
    DWORD got = 0;
    if (!::ReadFile(file, chunk, kChunkBytes, &got, nullptr)) ok = false;
    if (!ok || got == 0) break;
    ok = BCRYPT_SUCCESS(::BCryptHashData(hash, chunk, got, 0));
  }
  ok = ok && BCRYPT_SUCCESS(::BCryptFinishHash(hash, digest, kDigestBytes, 0));
  if (hash) ::BCryptDestroyHash(hash);
  if (algorithm) ::BCryptCloseAlgorithmProvider(algorithm, 0);
  ::CloseHandle(file);
  return ok;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fwprintf(stderr, L"usage: sha256 FILE\n");
    return 2;
  }
  unsigned char digest[kDigestBytes];
  if (!hashFile(argv[1], digest)) {
    std::fwprintf(stderr, L"sha256: %ls cannot be read (error %lu)\n", argv[1], ::GetLastError());
    return 1;
  }
  for (unsigned char octet : digest) std::printf("%02x", octet);
  std::printf("\n");  // text mode: CR LF
  return 0;
}
