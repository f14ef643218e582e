// Test controls: injected failures, malformed blocks, and the call trace they are judged by.
#include "ZTGTLFixture.h"

#include <dlfcn.h>

namespace
{

// Names of a name-list block as a careful reader takes them: each offset inside the block and
// its name's NUL inside the block, stopping at the first entry that is not.
std::vector<std::string> namesOf(const std::vector<char> &block)
{
	// Entries are 8 byte offsets from the block's start, and the names follow them. The loop bound
	// admits only whole entries, so a block shorter than 8 bytes gives no names.
	std::vector<std::string> names;
	for (size_t at = 0; at + 8 <= block.size(); at += 8) {
		uint64_t offset = 0;
		std::memcpy(&offset, block.data() + at, 8);
		// An offset of 0 ends the list. One at or past the end must stop here, because
		// block.size() - offset below is unsigned and would wrap to a huge length for memchr.
		if (offset == 0 || offset >= block.size())
			break;
		const void *nul = std::memchr(block.data() + offset, 0, block.size() - offset);
		if (!nul)
			break;
		names.emplace_back(block.data() + offset);
	}
	return names;
}

// The block in memory of exactly its size, so the sanitizer sees any read past it.
std::vector<char> readList(ZTGTLNode node, uint32_t field)
{
	// With a null buffer the read only reports the size, and the second read fills a vector of
	// exactly that many bytes. The checks are EXPECT because ASSERT cannot be used in a function
	// that returns a value.
	ZTGTLUtilU64 size = 0;
	EXPECT_EQ(ZTGTLNodeRead(node, field, nullptr, &size), ZTGTL_SUCCESS);
	std::vector<char> block(size);
	EXPECT_EQ(ZTGTLNodeRead(node, field, block.data(), &size), ZTGTL_SUCCESS);
	return block;
}

// Gives the raw offset of one entry, without checking it. Entry 2, for example, is bytes 16 to 23,
// so the caller must pass an entry whose 8 bytes lie inside the block.
uint64_t offsetAt(const std::vector<char> &block, size_t entry)
{
	uint64_t offset = 0;
	std::memcpy(&offset, block.data() + 8 * entry, 8);
	return offset;
}

} // namespace

// The last two arguments of ZTGTestFail are how many matching calls pass first and how many then
// fail. A count of -1 fails them until the rule is removed, and 0 removes it.
TEST_F(cGtlTest, FailuresTakeTheCallsTheyName)
{
	ZTGTLNode width = openNode(dev, "Width");
	ZTGTLDev d = nullptr;
	// The size query passes, the filling read of the display name fails, once.
	ASSERT_EQ(ZTGTestFail("ZTGTLNodeRead", ZTGTL_NODE_DISPLAY_NAME, 1, 1), 0);
	ZTGTLUtilU64 size = 0;
	char text[64];
	EXPECT_EQ(ZTGTLNodeRead(width, ZTGTL_NODE_DISPLAY_NAME, nullptr, &size), ZTGTL_SUCCESS);
	// This read falls between the passed call and the failing one. It neither fails nor uses up
	// the rule, since its field does not match.
	EXPECT_EQ(readText(width, ZTGTL_NODE_NAME), "Width"); // other fields pass
	size = sizeof text;
	EXPECT_EQ(ZTGTLNodeRead(width, ZTGTL_NODE_DISPLAY_NAME, text, &size), ZTGTL_ERR_INJECTED);
	EXPECT_EQ(readText(width, ZTGTL_NODE_DISPLAY_NAME), "Width");

	// Every field, until the rule is taken away.
	ASSERT_EQ(ZTGTestFail("ZTGTLNodeWrite", ZTGTEST_ANY_FIELD, 0, -1), 0);
	for (int i = 0; i < 3; ++i)
		EXPECT_EQ(writeText(width, ZTGTL_NODE_VALUE_STR, "32"), ZTGTL_ERR_INJECTED);
	EXPECT_EQ(readText(width, ZTGTL_NODE_VALUE_STR), "640"); // nothing written
	ASSERT_EQ(ZTGTestFail("ZTGTLNodeWrite", ZTGTEST_ANY_FIELD, 0, 0), 0);
	EXPECT_EQ(writeText(width, ZTGTL_NODE_VALUE_STR, "32"), ZTGTL_SUCCESS);

	// The entries the engine calls, the next n times.
	ASSERT_EQ(ZTGTestFail("ZTGTLDevOpenEx", ZTGTEST_ANY_FIELD, 0, 2), 0);
	EXPECT_EQ(ZTGTLDevOpenEx(1, h1, 0, &d), ZTGTL_ERR_INJECTED);
	EXPECT_EQ(ZTGTLDevOpenEx(1, h1, 0, &d), ZTGTL_ERR_INJECTED);
	// d started as null and still is, so a failed open hands out no handle.
	EXPECT_EQ(d, nullptr);
	EXPECT_EQ(ZTGTLDevOpen(h1, &d), ZTGTL_SUCCESS); // another entry
	EXPECT_EQ(ZTGTLDevClose(d), ZTGTL_SUCCESS);
	EXPECT_EQ(ZTGTLDevOpenEx(1, h1, 0, &d), ZTGTL_SUCCESS);
	EXPECT_EQ(ZTGTLDevClose(d), ZTGTL_SUCCESS);

	ZTGTLNode node = nullptr;
	ASSERT_EQ(ZTGTestFail("ZTGTLNodeOpen", ZTGTEST_ANY_FIELD, 0, 1), 0);
	EXPECT_EQ(ZTGTLNodeOpen(dev, "Width", &node), ZTGTL_ERR_INJECTED);
	EXPECT_EQ(node, nullptr);
	// This entry returns 0 or 1 rather than a status, so its injected failure reads as "no such
	// node" for a node that exists.
	ASSERT_EQ(ZTGTestFail("ZTGTLDevNodeExists", ZTGTEST_ANY_FIELD, 0, 1), 0);
	EXPECT_EQ(ZTGTLDevNodeExists(dev, "Width"), 0);
	EXPECT_EQ(ZTGTLDevNodeExists(dev, "Width"), 1);
	ASSERT_EQ(ZTGTestFail("ZTGTLDevClose", ZTGTEST_ANY_FIELD, 0, 1), 0);
	EXPECT_EQ(ZTGTLDevClose(dev), ZTGTL_ERR_INJECTED);
	EXPECT_EQ(ZTGTLDevNodeExists(dev, "Width"), 1); // still open

	// A misspelt entry name, a null one and a count below -1 are refused, so a mistyped rule shows
	// up at once instead of never firing.
	EXPECT_EQ(ZTGTestFail("ZTGTLNodeReed", ZTGTEST_ANY_FIELD, 0, 1), ZTGTL_ERR_ARGUMENT);
	EXPECT_EQ(ZTGTestFail(nullptr, ZTGTEST_ANY_FIELD, 0, 1), ZTGTL_ERR_ARGUMENT);
	EXPECT_EQ(ZTGTestFail("ZTGTLNodeRead", ZTGTEST_ANY_FIELD, 0, -2), ZTGTL_ERR_ARGUMENT);
}

// A malformed block keeps its good entries in front of the bad one; nothing reads or writes
// outside a block on either side (the sanitizer build runs this too).
TEST_F(cGtlTest, MalformedNameLists)
{
	ZTGTLNode pf = openNode(dev, "PixelFormat");
	ZTGTLNode root = openNode(dev, "Root");
	// Taken before anything is spoiled, to be compared with the same list once the last row has
	// been undone.
	const std::vector<char> intact = readList(pf, ZTGTL_NODE_ENTRY_NAMES);
	struct {
		ZTGTLNode node;
		uint32_t field, kind;
		int64_t param;
		// The names still readable in front of the bad entry. Their number is therefore also the
		// index of that entry, which the offset check in the loop relies on.
		std::vector<std::string> names;
	} rows[] = {
	    {pf, ZTGTL_NODE_ENTRY_NAMES, ZTGTEST_BLOCK_OFFSET_PAST, 0, {}},
	    {pf, ZTGTL_NODE_ENTRY_NAMES, ZTGTEST_BLOCK_OFFSET_PAST, 1, {"PixelFormat_Mono8"}},
	    {pf,
	     ZTGTL_NODE_ENTRY_NAMES,
	     ZTGTEST_BLOCK_OFFSET_PAST,
	     9,
	     {"PixelFormat_Mono8", "PixelFormat_Mono10"}},
	    {pf,
	     ZTGTL_NODE_ENTRY_NAMES,
	     ZTGTEST_BLOCK_NO_NUL,
	     0,
	     {"PixelFormat_Mono8", "PixelFormat_Mono10"}},
	    {pf, ZTGTL_NODE_ENTRY_SYMBOLICS, ZTGTEST_BLOCK_NO_NUL, 0, {"Mono8", "Mono10"}},
	    {root,
	     ZTGTL_NODE_FEATURE_NAMES,
	     ZTGTEST_BLOCK_OFFSET_PAST,
	     2,
	     {"ImageFormat", "Acquisition"}},
	};
	for (const auto &r : rows) {
		SCOPED_TRACE(std::to_string(r.field) + " kind " + std::to_string(r.kind) +
		             " param " + std::to_string(r.param));
		ASSERT_EQ(ZTGTestMalform(r.field, r.kind, r.param), 0);
		const std::vector<char> block = readList(r.node, r.field);
		EXPECT_EQ(namesOf(block), r.names);
		// For param 9 on the three pixel formats the last entry is the one spoiled: two names are
		// read, and entry 2 holds an offset beyond the block.
		if (r.kind == ZTGTEST_BLOCK_OFFSET_PAST) {
			EXPECT_GT(offsetAt(block, r.names.size()), block.size());
		} else {
			// Without its closing NUL the last name runs right up to the block's end, which is why
			// namesOf drops it and keeps the two before it.
			EXPECT_NE(block.back(), '\0');
		}
		// The control stays on its field until it is set back to intact, so each row undoes its
		// own before the next one starts.
		ASSERT_EQ(ZTGTestMalform(r.field, ZTGTEST_BLOCK_INTACT, 0), 0);
	}
	EXPECT_EQ(readList(pf, ZTGTL_NODE_ENTRY_NAMES), intact);

	// An empty list has no entry to spoil: its block is the ending 0 alone.
	useTree(treeOf("<Category Name=\"Empty\"/>"));
	ASSERT_EQ(ZTGTestMalform(ZTGTL_NODE_FEATURE_NAMES, ZTGTEST_BLOCK_NO_NUL, 0), 0);
	EXPECT_EQ(readList(openNode(openDevice(h1), "Empty"), ZTGTL_NODE_FEATURE_NAMES),
	          std::vector<char>(8, 0));
}

// The skew is added to the true count of 3, giving 5, 2 and 0. Each new skew replaces the last
// one: if they added up, the second count would be 4 instead of 2.
TEST_F(cGtlTest, CountsThatDisagreeWithTheirBlocks)
{
	ZTGTLNode pf = openNode(dev, "PixelFormat");
	for (int64_t skew : {2, -1, -3}) {
		SCOPED_TRACE(skew);
		ASSERT_EQ(ZTGTestMalform(ZTGTL_NODE_ENTRY_COUNT, ZTGTEST_COUNT_SKEW, skew), 0);
		int64_t count = 0;
		EXPECT_EQ(read(pf, ZTGTL_NODE_ENTRY_COUNT, count), ZTGTL_SUCCESS);
		EXPECT_EQ(count, 3 + skew);
		// The block itself stays whole.
		EXPECT_EQ(readBlock(pf, ZTGTL_NODE_ENTRY_VALUES).size(), 24u);
	}
	// A skew applies only to a count and the block kinds only to lists of names, so mixed pairs
	// are refused, as are a negative entry index and an unknown kind.
	struct {
		uint32_t field, kind;
		int64_t param;
	} refused[] = {
	    {ZTGTL_NODE_ENTRY_NAMES, ZTGTEST_COUNT_SKEW, 1},
	    {ZTGTL_NODE_ENTRY_COUNT, ZTGTEST_BLOCK_NO_NUL, 0},
	    {ZTGTL_NODE_ENTRY_NAMES, ZTGTEST_BLOCK_OFFSET_PAST, -1},
	    {ZTGTL_NODE_ENTRY_VALUES, ZTGTEST_BLOCK_NO_NUL, 0},
	    {ZTGTL_NODE_ENTRY_NAMES, 7, 0},
	};
	for (const auto &r : refused)
		EXPECT_EQ(ZTGTestMalform(r.field, r.kind, r.param), ZTGTL_ERR_ARGUMENT);
}

// A caller's type test can meet every code, while the node keeps working as its own kind.
TEST_F(cGtlTest, NodeTypeCodesAsTheControlGivesThem)
{
	ZTGTLNode width = openNode(dev, "Width");
	ZTGTLNode exposure = openNode(dev, "ExposureTime");
	uint32_t code = 99;
	for (int64_t given : {int64_t(0), int64_t(2), int64_t(12), int64_t(UINT32_MAX)}) {
		// The control goes by node name and takes effect on a handle that is already open, as
		// width is here.
		ASSERT_EQ(ZTGTestNodeType("Width", given), 0);
		EXPECT_EQ(read(width, ZTGTL_NODE_TYPE, code), ZTGTL_SUCCESS);
		EXPECT_EQ(code, uint32_t(given));
		EXPECT_EQ(trace().back().valueText, std::to_string(code));
	}
	EXPECT_EQ(read(exposure, ZTGTL_NODE_TYPE, code), ZTGTL_SUCCESS);
	EXPECT_EQ(code, uint32_t(ZTGTL_NODE_TYPE_FLOAT)); // other nodes keep theirs
	int64_t value = 0;
	EXPECT_EQ(read(width, ZTGTL_NODE_VALUE, value), ZTGTL_SUCCESS);
	EXPECT_EQ(value, 640);
	// -1 gives the node its own code back. It can mean that because the codes are passed as
	// int64_t, which leaves all 32 bit values usable, UINT32_MAX included.
	ASSERT_EQ(ZTGTestNodeType("Width", -1), 0);
	EXPECT_EQ(read(width, ZTGTL_NODE_TYPE, code), ZTGTL_SUCCESS);
	EXPECT_EQ(code, uint32_t(ZTGTL_NODE_TYPE_INTEGER));

	ASSERT_EQ(ZTGTestNodeType("Width", 5), 0);
	ASSERT_EQ(ZTGTestReset(), 0); // a reset takes it back too
	EXPECT_EQ(read(width, ZTGTL_NODE_TYPE, code), ZTGTL_SUCCESS);
	EXPECT_EQ(code, uint32_t(ZTGTL_NODE_TYPE_INTEGER));
	EXPECT_EQ(ZTGTestNodeType(nullptr, 3), ZTGTL_ERR_ARGUMENT);
	EXPECT_EQ(ZTGTestNodeType("Width", -2), ZTGTL_ERR_ARGUMENT);
	// One more than UINT32_MAX would become 0 if it were cut to 32 bits, so it has to be refused
	// rather than stored.
	EXPECT_EQ(ZTGTestNodeType("Width", int64_t(UINT32_MAX) + 1), ZTGTL_ERR_ARGUMENT);
}

TEST_F(cGtlTest, TraceKeepsEveryCallWithItsArguments)
{
	ZTGTLDev d = nullptr;
	ZTGTLNode node = nullptr;
	int64_t width = 0;
	ZTGTLUtilU64 size = 8;
	// Drops the calls made while setting up, so that the nine calls below are exactly entries 0 to
	// 8 of the trace.
	ASSERT_EQ(ZTGTestTraceClear(), 0);
	ASSERT_EQ(ZTGTLDevOpenEx(1, h1, 0, &d), ZTGTL_SUCCESS);
	ASSERT_EQ(ZTGTLNodeOpen(d, "TLParamsLocked", &node), ZTGTL_SUCCESS);
	ASSERT_EQ(ZTGTLNodeWrite(node, ZTGTL_NODE_VALUE_STR, "1", 2), ZTGTL_SUCCESS);
	ASSERT_EQ(ZTGTLNodeClose(node), ZTGTL_SUCCESS);
	ASSERT_EQ(ZTGTLNodeOpen(d, "Width", &node), ZTGTL_SUCCESS);
	ASSERT_EQ(ZTGTLNodeRead(node, ZTGTL_NODE_VALUE, &width, &size), ZTGTL_SUCCESS);
	ASSERT_EQ(ZTGTLNodeWrite(node, ZTGTL_NODE_VALUE, nullptr, 0), ZTGTL_ERR_ARGUMENT);
	ASSERT_EQ(ZTGTLDevNodeExists(d, "Gain"), 0);
	ASSERT_EQ(ZTGTLDevClose(d), ZTGTL_SUCCESS);

	const std::vector<tZTGTestCall> t = trace();
	ASSERT_EQ(t.size(), 9u);
	// Numbers are compared with the first entry's, so the test needs them to be consecutive but
	// not to start at a particular value.
	for (size_t i = 0; i < t.size(); ++i)
		EXPECT_EQ(t[i].sequence, t[0].sequence + i);
	// The device is closed by now. Its handle serves only as a number to match entries by and must
	// not be passed to a call again.
	const uint64_t device = uint64_t(uintptr_t(d));

	EXPECT_STREQ(t[0].entry, "ZTGTLDevOpenEx");
	EXPECT_EQ(t[0].result, ZTGTL_SUCCESS);
	EXPECT_EQ(t[0].board, uint64_t(uintptr_t(h1)));
	EXPECT_EQ(t[0].boardIndexArg, 1u);
	EXPECT_EQ(t[0].boardIndex, 1u);
	EXPECT_EQ(t[0].flags, 0u);
	EXPECT_EQ(t[0].device, device);

	EXPECT_STREQ(t[1].entry, "ZTGTLNodeOpen");
	EXPECT_STREQ(t[1].nodeName, "TLParamsLocked");
	EXPECT_EQ(t[1].device, device);
	const uint64_t locked = t[1].node;

	// The engine's form of a value text: "1" with its NUL.
	EXPECT_STREQ(t[2].entry, "ZTGTLNodeWrite");
	EXPECT_EQ(t[2].node, locked);
	EXPECT_STREQ(t[2].nodeName, "TLParamsLocked");
	EXPECT_EQ(t[2].field, uint32_t(ZTGTL_NODE_VALUE_STR));
	EXPECT_STREQ(t[2].valueText, "1");
	EXPECT_EQ(t[2].byteCount, 2u);
	// Both strings are built with an explicit length of 2, since a comparison of C strings would
	// stop at the NUL and miss whether it was recorded.
	EXPECT_EQ(std::string(reinterpret_cast<const char *>(t[2].bytes), 2),
	          std::string("1\0", 2));

	EXPECT_STREQ(t[3].entry, "ZTGTLNodeClose");
	EXPECT_STREQ(t[3].nodeName, "TLParamsLocked");

	// Entry 4 is the open of Width, so its read is entry 5. The size is kept both as the caller
	// gave it and as the call returned it.
	EXPECT_STREQ(t[5].entry, "ZTGTLNodeRead");
	EXPECT_STREQ(t[5].nodeName, "Width");
	EXPECT_EQ(t[5].field, uint32_t(ZTGTL_NODE_VALUE));
	EXPECT_EQ(t[5].sizeIn, 8u);
	EXPECT_EQ(t[5].sizeOut, 8u);
	EXPECT_EQ(t[5].byteCount, 8u);
	EXPECT_STREQ(t[5].valueText, "640");

	EXPECT_STREQ(t[6].entry, "ZTGTLNodeWrite");
	// A refused call is traced as well, with its status and a mark that the buffer was null.
	EXPECT_EQ(t[6].result, ZTGTL_ERR_ARGUMENT);
	EXPECT_EQ(t[6].nullBuffer, 1);
	EXPECT_EQ(t[6].byteCount, 0u);

	EXPECT_STREQ(t[7].entry, "ZTGTLDevNodeExists");
	EXPECT_STREQ(t[7].nodeName, "Gain");
	EXPECT_EQ(t[7].result, 0);
	EXPECT_STREQ(t[8].entry, "ZTGTLDevClose");
	EXPECT_EQ(t[8].device, device);
}

// After the reset the calls are numbered from 0, so five more than the trace holds push out
// numbers 0 to 4 and leave 5 as the oldest, at index 0. The valid indexes end at
// ZTGTEST_TRACE_KEPT - 1.
TEST_F(cGtlTest, TraceKeepsTheNewestCalls)
{
	ASSERT_EQ(ZTGTestReset(), 0);
	for (int i = 0; i < ZTGTEST_TRACE_KEPT + 5; ++i)
		ZTGTLDevNodeExists(dev, "Width");
	ASSERT_EQ(ZTGTestTraceCount(), ZTGTEST_TRACE_KEPT);
	tZTGTestCall call;
	ASSERT_EQ(ZTGTestTraceEntry(0, &call), 0);
	EXPECT_EQ(call.sequence, 5u);
	EXPECT_EQ(ZTGTestTraceEntry(ZTGTEST_TRACE_KEPT, &call), ZTGTL_ERR_NOT_FOUND);
	EXPECT_EQ(ZTGTestTraceEntry(0, nullptr), ZTGTL_ERR_ARGUMENT);
	ASSERT_EQ(ZTGTestTraceClear(), 0);
	EXPECT_EQ(ZTGTestTraceCount(), 0);
}

// The engine's loader tests take this variant: every entry but ZTGTLNodeClose, working.
TEST_F(cGtlTest, VariantWithoutNodeClose)
{
	// RTLD_LOCAL keeps the variant's entries, which have the same names, from serving symbol
	// lookups of other libraries. They are reached through dlsym on this handle.
	void *lib = dlopen(ZTGTL_VARIANT_FILE, RTLD_NOW | RTLD_LOCAL);
	// This must stop the test: on Linux a null handle means RTLD_DEFAULT to dlsym, which would
	// search the libraries already loaded instead of the variant.
	ASSERT_NE(lib, nullptr) << dlerror();
	for (const char *entry : {"ZTGTLDevOpen", "ZTGTLDevOpenEx", "ZTGTLDevClose",
	                          "ZTGTLDevNodeEnum", "ZTGTLDevNodeName", "ZTGTLDevNodeExists",
	                          "ZTGTLNodeOpen", "ZTGTLNodeRead", "ZTGTLNodeWrite"})
		EXPECT_NE(dlsym(lib, entry), nullptr) << entry;
	EXPECT_EQ(dlsym(lib, "ZTGTLNodeClose"), nullptr);

	// decltype takes each signature from the declared function, so the casts follow the header if
	// a signature changes.
	auto open = reinterpret_cast<decltype(&ZTGTLDevOpenEx)>(dlsym(lib, "ZTGTLDevOpenEx"));
	auto nodeOpen = reinterpret_cast<decltype(&ZTGTLNodeOpen)>(dlsym(lib, "ZTGTLNodeOpen"));
	auto nodeWrite = reinterpret_cast<decltype(&ZTGTLNodeWrite)>(dlsym(lib, "ZTGTLNodeWrite"));
	auto close = reinterpret_cast<decltype(&ZTGTLDevClose)>(dlsym(lib, "ZTGTLDevClose"));
	ZTGTLDev d = nullptr;
	ZTGTLNode node = nullptr;
	ASSERT_EQ(open(0, h0, 0, &d), ZTGTL_SUCCESS);
	ASSERT_EQ(nodeOpen(d, "ExposureTime", &node), ZTGTL_SUCCESS);
	// Size 3 is the text without its NUL, whereas the trace test writes "1" with its NUL as size
	// 2. Both forms are accepted.
	EXPECT_EQ(nodeWrite(node, ZTGTL_NODE_VALUE_STR, "500", 3), ZTGTL_SUCCESS);
	// The node is still open, as the variant has no entry to close it. The device has to be closed
	// before dlclose, after which these function pointers are no longer valid.
	EXPECT_EQ(close(d), ZTGTL_SUCCESS);
	dlclose(lib);
}
