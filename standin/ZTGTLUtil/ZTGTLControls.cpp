// Test controls: failure rules, block shapes and the call trace, with their exported entries.
#include "ZTGTLControls.h"

#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "ZTGTLRegistry.h"

// Tests read the record through ctypes as well: its layout is fixed.
static_assert(sizeof(tZTGTestCall) == 568);
static_assert(offsetof(tZTGTestCall, result) == 32 && offsetof(tZTGTestCall, board) == 40);
static_assert(offsetof(tZTGTestCall, device) == 64 && offsetof(tZTGTestCall, sizeIn) == 88);
static_assert(offsetof(tZTGTestCall, nodeName) == 112 && offsetof(tZTGTestCall, valueText) == 240);
static_assert(offsetof(tZTGTestCall, byteCount) == 496 && offsetof(tZTGTestCall, bytes) == 504);

namespace ztgtl
{

namespace
{

// The entries a failure rule may name.
constexpr std::string_view kEntries[] = {
    "ZTGTLDevOpen",     "ZTGTLDevOpenEx",     "ZTGTLDevClose", "ZTGTLDevNodeEnum",
    "ZTGTLDevNodeName", "ZTGTLDevNodeExists", "ZTGTLNodeOpen", "ZTGTLNodeClose",
    "ZTGTLNodeRead",    "ZTGTLNodeWrite",
};

// The first `skip` matching calls pass, then `count` calls fail. Both numbers are counted down in
// place, so a stored rule holds what is left of it.
struct tRule {
	uint32_t skip;
	int32_t count; // -1: every call
};

struct tControls {
	std::map<std::pair<std::string, uint32_t>, tRule> rules; // (entry, field)
	std::map<uint32_t, tBlockShape> shapes;                  // field -> shape
	std::map<std::string, uint32_t, std::less<>> types;      // node name -> type code
	std::deque<tZTGTestCall> trace;
	uint64_t sequence = 0;
};

// One set for the whole process. The exported entries below reach it under libraryLock(); the
// helpers that take no lock themselves need their caller to hold it.
tControls &controls()
{
	static tControls c;
	return c;
}

// Compares the text, not the pointer. A misspelt name is thus refused when the rule is set instead
// of leaving a rule that never matches.
bool isEntry(const char *name)
{
	for (std::string_view e : kEntries)
		if (e == name)
			return true;
	return false;
}

// Name lists take the two block shapes, the count its skew; either may be set back.
bool validShape(uint32_t field, uint32_t kind, int64_t param)
{
	const bool list = field == ZTGTL_NODE_ENTRY_NAMES || field == ZTGTL_NODE_ENTRY_SYMBOLICS;
	const bool count = field == ZTGTL_NODE_ENTRY_COUNT;
	switch (kind) {
	// Intact removes a stored shape, so it is accepted for each field that can have one.
	case ZTGTEST_BLOCK_INTACT:
		return list || count;
	case ZTGTEST_BLOCK_OFFSET_PAST:
		return list && param >= 0;
	case ZTGTEST_BLOCK_NO_NUL:
		return list;
	case ZTGTEST_COUNT_SKEW:
		return count;
	default:
		return false;
	}
}

} // namespace

bool injectedFailure(std::string_view entry, uint32_t field)
{
	auto &rules = controls().rules;
	// The rule for the exact field goes before the one for any field. While the exact rule is
	// still skipping it answers alone: the call passes and the general rule is neither asked nor
	// counted down.
	for (uint32_t f : {field, uint32_t(ZTGTEST_ANY_FIELD)}) {
		auto it = rules.find({std::string(entry), f});
		if (it == rules.end())
			continue;
		tRule &rule = it->second;
		if (rule.skip) {
			--rule.skip;
			return false;
		}
		// With skip 2 and count 1, calls one and two pass, the third fails and erases the rule,
		// and the fourth passes. A count of -1 is not above 0, so it is never lowered and the rule
		// stays until it is removed or replaced.
		if (rule.count > 0 && --rule.count == 0)
			rules.erase(it);
		return true;
	}
	return false;
}

tBlockShape blockShape(uint32_t field)
{
	auto it = controls().shapes.find(field);
	return it == controls().shapes.end() ? tBlockShape{} : it->second;
}

bool typeOverride(std::string_view node, uint32_t &code)
{
	// The map's transparent std::less<> lets a string_view be looked up without building a string.
	auto it = controls().types.find(node);
	if (it == controls().types.end())
		return false;
	code = it->second;
	return true;
}

// Stamps the number into the caller's record as well as the kept copy. Once ZTGTEST_TRACE_KEPT
// calls are held the oldest is dropped, but numbering runs on, so the first kept sequence tells
// how many went before it.
void traceCall(tZTGTestCall &call)
{
	tControls &c = controls();
	call.sequence = c.sequence++;
	if (c.trace.size() == ZTGTEST_TRACE_KEPT)
		c.trace.pop_front();
	c.trace.push_back(call);
}

} // namespace ztgtl

using namespace ztgtl;

int ZTGTestReset(void)
{
	std::lock_guard guard(libraryLock());
	tControls &c = controls();
	c.rules.clear();
	c.shapes.clear();
	c.types.clear();
	c.trace.clear();
	c.sequence = 0;
	cRegistry::get().forgetIdleBoards();
	return 0;
}

int ZTGTestFail(const char *entry, uint32_t field, uint32_t skip, int32_t count)
{
	if (!entry || !isEntry(entry) || count < -1)
		return ZTGTL_ERR_ARGUMENT;
	std::lock_guard guard(libraryLock());
	// The key is the exact pair: a count of 0 for ZTGTEST_ANY_FIELD leaves rules for single fields
	// in place. Setting a pair again replaces its rule, along with whatever skips and failures it
	// had left.
	auto key = std::make_pair(std::string(entry), field);
	if (count == 0)
		controls().rules.erase(key);
	else
		controls().rules[key] = tRule{skip, count};
	return 0;
}

int ZTGTestMalform(uint32_t field, uint32_t kind, int64_t param)
{
	if (!validShape(field, kind, param))
		return ZTGTL_ERR_ARGUMENT;
	std::lock_guard guard(libraryLock());
	if (kind == ZTGTEST_BLOCK_INTACT)
		controls().shapes.erase(field);
	else
		controls().shapes[field] = tBlockShape{kind, param};
	return 0;
}

int ZTGTestNodeType(const char *node, int64_t code)
{
	// The code comes as 64 bits so that -1 can mean "remove the override" while the full range of
	// 32-bit codes, UINT32_MAX included, stays usable.
	if (!node || code < -1 || code > int64_t(UINT32_MAX))
		return ZTGTL_ERR_ARGUMENT;
	std::lock_guard guard(libraryLock());
	if (code == -1)
		controls().types.erase(node);
	else
		controls().types[node] = uint32_t(code);
	return 0;
}

int ZTGTestTraceCount(void)
{
	std::lock_guard guard(libraryLock());
	return int(controls().trace.size());
}

// Index 0 is the oldest call kept. Indexes shift when a full trace drops its oldest call, so
// `sequence` is what identifies a call between two reads.
int ZTGTestTraceEntry(unsigned index, tZTGTestCall *call)
{
	if (!call)
		return ZTGTL_ERR_ARGUMENT;
	std::lock_guard guard(libraryLock());
	const auto &trace = controls().trace;
	if (index >= trace.size())
		return ZTGTL_ERR_NOT_FOUND;
	*call = trace[index];
	return 0;
}

int ZTGTestTraceClear(void)
{
	std::lock_guard guard(libraryLock());
	// The sequence is not set back here, only in ZTGTestReset: calls traced afterwards go on from
	// the earlier numbers.
	controls().trace.clear();
	return 0;
}
