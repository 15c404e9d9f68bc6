// The crypto subset of winapi.h against published vectors (the table of
// platform/crypto_vectors.h) and the error contracts the system relies on.
// The same file runs on Linux against the layer (platform/posix/kernel/
// crypto.cpp) and, cross-built, under Wine against bcrypt.dll.

#include "platform/crypto_vectors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#ifndef _WIN32
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>
#endif

namespace {

// The NTSTATUS values by number: <windows.h> names only some of them.
constexpr NTSTATUS kSuccess = 0;
constexpr NTSTATUS kInvalidHandle = static_cast<NTSTATUS>(0xC0000008L);
constexpr NTSTATUS kInvalidParameter = static_cast<NTSTATUS>(0xC000000DL);
constexpr NTSTATUS kBufferTooSmall = static_cast<NTSTATUS>(0xC0000023L);
constexpr NTSTATUS kNotSupported = static_cast<NTSTATUS>(0xC00000BBL);
constexpr NTSTATUS kNotFound = static_cast<NTSTATUS>(0xC0000225L);
constexpr NTSTATUS kInvalidBufferSize = static_cast<NTSTATUS>(0xC0000206L);

using crypto_vectors::Data;
using crypto_vectors::Repeat;

ULONG ULongProperty(BCRYPT_HANDLE object, LPCWSTR name) {
    ULONG value = 0, size = 0;
    EXPECT_EQ(BCryptGetProperty(object, name, reinterpret_cast<PUCHAR>(&value), sizeof value, &size, 0), kSuccess);
    EXPECT_EQ(size, sizeof value);
    return value;
}

// An open provider, closed at the end of the test.
struct Provider {
    BCRYPT_ALG_HANDLE handle = nullptr;
    Provider(LPCWSTR id, ULONG flags) {
        EXPECT_EQ(BCryptOpenAlgorithmProvider(&handle, id, nullptr, flags), kSuccess);
    }
    ~Provider() {
        if (handle) {
            EXPECT_EQ(BCryptCloseAlgorithmProvider(handle, 0), kSuccess);
        }
    }
};

struct Aes : Provider {
    Aes() : Provider(BCRYPT_AES_ALGORITHM, 0) {
        UCHAR* mode = reinterpret_cast<UCHAR*>(const_cast<WCHAR*>(BCRYPT_CHAIN_MODE_ECB));
        EXPECT_EQ(BCryptSetProperty(handle, BCRYPT_CHAINING_MODE, mode, sizeof BCRYPT_CHAIN_MODE_ECB, 0), kSuccess);
    }
};

// A key in a buffer of the size the provider asks, destroyed at the end.
struct Key {
    std::vector<UCHAR> object;
    BCRYPT_KEY_HANDLE handle = nullptr;
    Key(BCRYPT_ALG_HANDLE aes, std::string secret) : object(ULongProperty(aes, BCRYPT_OBJECT_LENGTH)) {
        EXPECT_EQ(BCryptGenerateSymmetricKey(aes, &handle, object.data(), static_cast<ULONG>(object.size()),
                                             Data(secret), static_cast<ULONG>(secret.size()), 0),
                  kSuccess);
    }
    ~Key() {
        if (handle) {
            EXPECT_EQ(BCryptDestroyKey(handle), kSuccess);
        }
    }
};

TEST(Crypto, AesEcbFips197AndSp80038a) {
    for (const crypto_vectors::Aes& v : crypto_vectors::AesVectors()) {
        NTSTATUS status = kSuccess;
        EXPECT_EQ(crypto_vectors::AesEcb(v.key, v.plain, &status), v.cipher) << v.key.size() << "-byte key";
        EXPECT_EQ(status, kSuccess);
    }
}

TEST(Crypto, HmacSha1Rfc2202AndSha1) {
    Provider hmac(BCRYPT_SHA1_ALGORITHM, BCRYPT_ALG_HANDLE_HMAC_FLAG);
    EXPECT_EQ(ULongProperty(hmac.handle, BCRYPT_HASH_LENGTH), 20u);
    for (const crypto_vectors::Mac& v : crypto_vectors::MacVectors()) {
        NTSTATUS status = kSuccess;
        EXPECT_EQ(crypto_vectors::HashSha1(v.hmac, v.key, {v.data}, &status), v.mac) << v.data;
        // The same in pieces across a block's end, as entry data comes.
        std::string first = v.data.substr(0, v.data.size() / 3), rest = v.data.substr(first.size());
        EXPECT_EQ(crypto_vectors::HashSha1(v.hmac, v.key, {first, "", rest}, &status), v.mac) << v.data;
        EXPECT_EQ(status, kSuccess);
    }
}

TEST(Crypto, Pbkdf2HmacSha1Rfc6070) {
    for (const crypto_vectors::Pbkdf2& v : crypto_vectors::Pbkdf2Vectors()) {
        NTSTATUS status = kSuccess;
        EXPECT_EQ(crypto_vectors::DerivePbkdf2(v.password, v.salt, v.iterations, v.key.size(), &status), v.key)
            << v.password << " " << v.iterations;
        EXPECT_EQ(status, kSuccess);
    }
}

// Where Wine's bcrypt.dll (8.0) answers otherwise than Windows, the
// expectation names both: `Windows(status).Wine(other)`. The Linux layer
// keeps Windows' contracts.
bool UnderWine() {
#ifdef _WIN32
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
#else
    return false;
#endif
}
struct Windows {
    NTSTATUS status;
    explicit Windows(NTSTATUS windows) : status(windows) {}
    NTSTATUS Wine(NTSTATUS wine) const { return UnderWine() ? wine : status; }
};
constexpr NTSTATUS kNotImplemented = static_cast<NTSTATUS>(0xC0000002L);

TEST(Crypto, ErrorContracts) {
    BCRYPT_ALG_HANDLE none = nullptr;
    EXPECT_EQ(BCryptOpenAlgorithmProvider(&none, L"NoSuchAlgorithm", nullptr, 0),
              Windows(kNotFound).Wine(kNotImplemented));
    EXPECT_EQ(BCryptOpenAlgorithmProvider(nullptr, BCRYPT_AES_ALGORITHM, nullptr, 0), kInvalidParameter);
    EXPECT_EQ(BCryptCloseAlgorithmProvider(nullptr, 0), kInvalidHandle);

    // A property's size: asked without a buffer (Wine refuses that), refused
    // in too small a buffer.
    Aes aes;
    ULONG value = 0, size = 0;
    EXPECT_EQ(BCryptGetProperty(aes.handle, BCRYPT_OBJECT_LENGTH, nullptr, 0, &size, 0),
              Windows(kSuccess).Wine(kBufferTooSmall));
    EXPECT_EQ(size, sizeof(ULONG));
    EXPECT_EQ(BCryptGetProperty(aes.handle, BCRYPT_OBJECT_LENGTH, reinterpret_cast<PUCHAR>(&value), 2, &size, 0),
              kBufferTooSmall);
    EXPECT_EQ(BCryptGetProperty(aes.handle, BCRYPT_HASH_LENGTH, reinterpret_cast<PUCHAR>(&value), sizeof value,
                                &size, 0),
              kNotSupported);

    // A key: its object too small (Wine keeps its keys elsewhere and takes
    // any buffer), its secret of no AES size (Wine takes 33 bytes).
    ULONG objectLength = ULongProperty(aes.handle, BCRYPT_OBJECT_LENGTH);
    std::vector<UCHAR> object(objectLength);
    std::string secret = Repeat(1, 33);
    auto keyStatus = [&](ULONG objectSize, ULONG secretSize) {
        BCRYPT_KEY_HANDLE key = nullptr;
        NTSTATUS status =
            BCryptGenerateSymmetricKey(aes.handle, &key, object.data(), objectSize, Data(secret), secretSize, 0);
        if (BCRYPT_SUCCESS(status)) BCryptDestroyKey(key);
        return status;
    };
    EXPECT_EQ(keyStatus(objectLength - 1, 32), Windows(kBufferTooSmall).Wine(kSuccess));
    for (ULONG wrong : {0u, 15u, 17u, 31u})
        EXPECT_EQ(keyStatus(objectLength, wrong), kInvalidParameter) << wrong;
    EXPECT_EQ(keyStatus(objectLength, 33), Windows(kInvalidParameter).Wine(kSuccess));

    // Encryption: not whole blocks, an output too small, the size asked.
    Key aesKey(aes.handle, Repeat(1, 32));
    std::string data = Repeat(7, 32);
    std::string out(32, '\0');
    ULONG done = 0;
    for (ULONG wrong : {1u, 15u, 17u, 31u})
        EXPECT_EQ(BCryptEncrypt(aesKey.handle, Data(data), wrong, nullptr, nullptr, 0, Data(out), 32, &done, 0),
                  kInvalidBufferSize)
            << wrong;
    EXPECT_EQ(BCryptEncrypt(aesKey.handle, Data(data), 32, nullptr, nullptr, 0, Data(out), 16, &done, 0),
              kBufferTooSmall);
    EXPECT_EQ(BCryptEncrypt(aesKey.handle, Data(data), 32, nullptr, nullptr, 0, nullptr, 0, &done, 0), kSuccess);
    EXPECT_EQ(done, 32u);
    EXPECT_EQ(out, std::string(32, '\0'));  // nothing written by the refused calls

    // A hash: its object too small (Wine: as for keys), a result of other
    // than the digest's size.
    Provider hmac(BCRYPT_SHA1_ALGORITHM, BCRYPT_ALG_HANDLE_HMAC_FLAG);
    std::vector<UCHAR> hashObject(ULongProperty(hmac.handle, BCRYPT_OBJECT_LENGTH));
    BCRYPT_HASH_HANDLE hash = nullptr;
    NTSTATUS status = BCryptCreateHash(hmac.handle, &hash, hashObject.data(),
                                       static_cast<ULONG>(hashObject.size()) - 1, Data(secret), 32, 0);
    EXPECT_EQ(status, Windows(kBufferTooSmall).Wine(kSuccess));
    if (BCRYPT_SUCCESS(status)) BCryptDestroyHash(hash);
    ASSERT_EQ(BCryptCreateHash(hmac.handle, &hash, hashObject.data(), static_cast<ULONG>(hashObject.size()),
                               Data(secret), 32, 0),
              kSuccess);
    std::string mac(21, '\0');
    EXPECT_EQ(BCryptFinishHash(hash, Data(mac), 19, 0), kInvalidParameter);
    EXPECT_EQ(BCryptFinishHash(hash, Data(mac), 21, 0), kInvalidParameter);
    EXPECT_EQ(BCryptDestroyHash(hash), kSuccess);

    // PBKDF2: no iterations.
    std::string derived(32, '\0');
    EXPECT_EQ(BCryptDeriveKeyPBKDF2(hmac.handle, Data(secret), 32, Data(secret), 16, 0, Data(derived), 32, 0),
              kInvalidParameter);
}

// The system's random source: each byte asked for written, none past the
// size. A written byte stays what it was one time in 256 by chance: over
// sixteen calls, a byte that never changed is one left out (2^-128 else).
TEST(Crypto, GenRandomFillsTheWholeBuffer) {
    auto random = [](PUCHAR buffer, ULONG size) {
        return BCryptGenRandom(nullptr, buffer, size, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    };
    std::vector<UCHAR> first(32, 0), second(32, 0);
    ASSERT_EQ(random(first.data(), 32), kSuccess);
    ASSERT_EQ(random(second.data(), 32), kSuccess);
    EXPECT_NE(first, second) << "two calls gave the same bytes";

    constexpr UCHAR kUnwritten = 0xa5;
    constexpr ULONG kGuard = 16;
    for (ULONG size : {0u, 1u, 17u, 4096u}) {
        std::vector<bool> changed(size, false);
        for (int round = 0; round < 16; ++round) {
            std::vector<UCHAR> buffer(size + kGuard, kUnwritten);
            ASSERT_EQ(random(buffer.data(), size), kSuccess) << size;
            for (ULONG i = 0; i < size; ++i)
                if (buffer[i] != kUnwritten) changed[i] = true;
            EXPECT_EQ(std::vector<UCHAR>(buffer.begin() + size, buffer.end()), std::vector<UCHAR>(kGuard, kUnwritten))
                << "written past " << size << " bytes";
        }
        auto left = std::find(changed.begin(), changed.end(), false);
        EXPECT_EQ(left, changed.end()) << "byte " << (left - changed.begin()) << " of " << size << " never written";
    }

    // A size without a buffer; no system provider asked for, and no handle.
    EXPECT_EQ(random(nullptr, 16), kInvalidParameter);
    UCHAR byte = 0;
    EXPECT_EQ(BCryptGenRandom(nullptr, &byte, 1, 0), kInvalidHandle);
}

#ifndef _WIN32
// What the Linux layer promises beyond CNG's contracts (crypto.cpp): keys
// and hashes live only in the caller's buffers and are wiped when destroyed.
TEST(Crypto, LayerWipesObjectsAndAllocatesNone) {
    Aes aes;
    ULONG objectLength = ULongProperty(aes.handle, BCRYPT_OBJECT_LENGTH);
    std::vector<UCHAR> object(objectLength + 1);  // unaligned on purpose
    std::string secret = Repeat(0x5a, 32);
    BCRYPT_KEY_HANDLE key = nullptr;
    EXPECT_EQ(BCryptGenerateSymmetricKey(aes.handle, &key, nullptr, 0, Data(secret), 32, 0), kInvalidParameter);
    ASSERT_EQ(BCryptGenerateSymmetricKey(aes.handle, &key, object.data() + 1, objectLength, Data(secret), 32, 0),
              kSuccess);
    EXPECT_NE(object, std::vector<UCHAR>(objectLength + 1, 0));
    EXPECT_EQ(BCryptDestroyKey(key), kSuccess);
    EXPECT_EQ(object, std::vector<UCHAR>(objectLength + 1, 0));
    EXPECT_EQ(BCryptDestroyKey(key), kInvalidHandle);  // the wiped tag

    Provider hmac(BCRYPT_SHA1_ALGORITHM, BCRYPT_ALG_HANDLE_HMAC_FLAG);
    std::vector<UCHAR> hashObject(ULongProperty(hmac.handle, BCRYPT_OBJECT_LENGTH));
    BCRYPT_HASH_HANDLE hash = nullptr;
    EXPECT_EQ(BCryptCreateHash(hmac.handle, &hash, nullptr, 0, Data(secret), 32, 0), kInvalidParameter);
    ASSERT_EQ(BCryptCreateHash(hmac.handle, &hash, hashObject.data(), static_cast<ULONG>(hashObject.size()),
                               Data(secret), 32, 0),
              kSuccess);
    EXPECT_EQ(BCryptHashData(hash, Data(secret), 32, 0), kSuccess);
    EXPECT_NE(hashObject, std::vector<UCHAR>(hashObject.size(), 0));
    EXPECT_EQ(BCryptDestroyHash(hash), kSuccess);
    EXPECT_EQ(hashObject, std::vector<UCHAR>(hashObject.size(), 0));

    // Handles of the wrong kind.
    EXPECT_EQ(BCryptGenerateSymmetricKey(hmac.handle, &key, object.data(), objectLength, Data(secret), 32, 0),
              kInvalidHandle);
    EXPECT_EQ(BCryptCreateHash(aes.handle, &hash, hashObject.data(), static_cast<ULONG>(hashObject.size()),
                               nullptr, 0, 0),
              kInvalidHandle);
    EXPECT_EQ(BCryptDeriveKeyPBKDF2(aes.handle, Data(secret), 32, Data(secret), 16, 1, Data(secret), 16, 0),
              kInvalidHandle);
}

TEST(Crypto, LayerOffersEcbAlone) {
    Provider aes(BCRYPT_AES_ALGORITHM, 0);  // still in CBC, CNG's default
    Key key(aes.handle, Repeat(1, 16));
    std::string data = Repeat(2, 16);
    ULONG done = 0;
    EXPECT_EQ(BCryptEncrypt(key.handle, Data(data), 16, nullptr, nullptr, 0, Data(data), 16, &done, 0),
              kNotSupported);
    UCHAR* cbc = reinterpret_cast<UCHAR*>(const_cast<WCHAR*>(L"ChainingModeCBC"));
    EXPECT_EQ(BCryptSetProperty(aes.handle, BCRYPT_CHAINING_MODE, cbc, sizeof L"ChainingModeCBC", 0), kNotSupported);
    // ECB set on the key itself.
    UCHAR* ecb = reinterpret_cast<UCHAR*>(const_cast<WCHAR*>(BCRYPT_CHAIN_MODE_ECB));
    EXPECT_EQ(BCryptSetProperty(key.handle, BCRYPT_CHAINING_MODE, ecb, sizeof BCRYPT_CHAIN_MODE_ECB, 0), kSuccess);
    EXPECT_EQ(BCryptEncrypt(key.handle, Data(data), 16, nullptr, nullptr, 0, Data(data), 16, &done, 0), kSuccess);
}

// A kernel whose random source fails (here: getrandom refused with ENOSYS
// by a seccomp filter, in a child process): an error status, never bytes
// from somewhere weaker.
TEST(Crypto, LayerGenRandomFailsWithTheSource) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        sock_filter program[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_getrandom, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        sock_fprog filter = {static_cast<unsigned short>(sizeof program / sizeof program[0]), program};
        if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0)
            _exit(90);
        UCHAR buffer[16] = {};
        NTSTATUS status = BCryptGenRandom(nullptr, buffer, sizeof buffer, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
        _exit(status == STATUS_UNSUCCESSFUL ? 0 : BCRYPT_SUCCESS(status) ? 91 : 92);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 90) << "no seccomp filter could be set here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "91: success without the source; 92: another status";
}

// getrandom(2) answered by a supervisor thread (a seccomp user
// notification; in a child process): the first call interrupted (EINTR),
// the second given 5 of its 64 bytes, the third done by the kernel. The
// layer asks again after each, from where the bytes end, and succeeds.
TEST(Crypto, LayerGenRandomRetriesInterruptedAndShortCalls) {
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(report[0]);
        std::atomic<int> listener{-1};
        std::string seen;  // each call: its size and its offset in the buffer
        UCHAR buffer[64];
        std::memset(buffer, 0xa5, sizeof buffer);
        std::thread supervisor([&] {
            int fd;
            while ((fd = listener.load()) < 0) std::this_thread::yield();
            for (int call = 1;; ++call) {
                seccomp_notif request = {};
                if (ioctl(fd, SECCOMP_IOCTL_NOTIF_RECV, &request) != 0) return;
                auto at = reinterpret_cast<UCHAR*>(request.data.args[0]);
                seen += std::to_string(request.data.args[1]) + "@" + std::to_string(at - buffer) + " ";
                seccomp_notif_resp response = {};
                response.id = request.id;
                if (call == 1) {
                    response.error = -EINTR;
                } else if (call == 2) {
                    std::memset(at, 0x11, 5);
                    response.val = 5;
                } else if (call == 3) {
                    response.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
                } else {
                    response.error = -ENOSYS;  // a layer that asks on and on ends
                }
                if (ioctl(fd, SECCOMP_IOCTL_NOTIF_SEND, &response) != 0) return;
            }
        });
        sock_filter program[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_getrandom, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        sock_fprog filter = {static_cast<unsigned short>(sizeof program / sizeof program[0]), program};
        // This thread's alone: the supervisor, made before, is not filtered.
        long fd = -1;
        if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0)
            fd = syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &filter);
        std::string result = "no filter";
        if (fd >= 0) {
            listener.store(static_cast<int>(fd));
            NTSTATUS status = BCryptGenRandom(nullptr, buffer, sizeof buffer, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
            bool head = std::all_of(buffer, buffer + 5, [](UCHAR b) { return b == 0x11; });
            result = "status " + std::to_string(status) + ", calls " + seen + (head ? "" : ", the first 5 lost");
        }
        if (write(report[1], result.data(), result.size()) < 0) _exit(1);
        _exit(0);  // the supervisor still waits in its ioctl
    }
    close(report[1]);
    std::string result;
    char chunk[256];
    for (ssize_t n; (n = read(report[0], chunk, sizeof chunk)) > 0;) result.append(chunk, static_cast<std::size_t>(n));
    close(report[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(result, "status 0, calls 64@0 64@0 59@5 ");
}
#endif

}  // namespace
