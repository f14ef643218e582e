// The GenTL utility library, loaded at run time on the first camera feature a camera file sets,
// so that boards, camera files and programs without it keep working.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

struct tCIinterface;
typedef struct _ZTGTLDev *ZTGTLDev;
typedef struct _ZTGTLNode *ZTGTLNode;

// A missing library or entry point: the text given, then " load failure.".
class ZTGTLUtilException : public std::exception
{
public:
	explicit ZTGTLUtilException(const char *text);
	~ZTGTLUtilException() override = default;
	const char *what() const noexcept override;

private:
	std::string mText;
};

class ZTGTLUtil
{
public:
	// The library file: the install path, then the bare name through the dynamic loader's
	// own search. Never the working directory, the camera file's folder or a path from the
	// environment: a camera file setting camera features would otherwise run whatever
	// library lies beside it.
	static constexpr const char *kInstallPath = "/usr/local/lib/Zentrel/libZTGTLUtil.so";
	static constexpr const char *kFileName = "libZTGTLUtil.so";
	// The field of a node that holds its value as text.
	static constexpr uint32_t kNodeValueStr = 4097;

	ZTGTLUtil() = default;
	~ZTGTLUtil();
	ZTGTLUtil(const ZTGTLUtil &) = delete;
	ZTGTLUtil &operator=(const ZTGTLUtil &) = delete;

	// True once the library is open; the only call that opens it (again after a failure).
	bool IsGood();

	// The library's entries; their results pass unchanged. Throw ZTGTLUtilException when the
	// library is not open or lacks the entry.
	int DevOpenEx(uint32_t boardIndex, tCIinterface *board, uint32_t flags, ZTGTLDev *device);
	int DevClose(ZTGTLDev device);
	int NodeOpen(ZTGTLDev device, const char *name, ZTGTLNode *node);
	int NodeClose(ZTGTLNode node);
	int NodeWrite(ZTGTLNode node, uint32_t field, const void *buffer, size_t size);

private:
	enum tSlot { kDevOpenEx, kDevClose, kNodeOpen, kNodeClose, kNodeWrite, kSlots = 11 };

	bool check_lib(const char *path);
	bool check_func(const char *name, void *&slot);
	template <typename tFn> tFn get_func(const char *name, tSlot slot);

	void *mHandle = nullptr;
	void *mSlots[kSlots] = {};
};
