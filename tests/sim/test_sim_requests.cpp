// Simulated requests through the seam: device flags and claims, state machine, registers, CTAB.
#include "board/core/ZTdriverRequests.h"
#include "support/ZTsimFixture.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace
{

// Sends driver requests to simulated nodes and checks both the errno that comes back and the state
// left in the node. A test opens nodes through the fixture, sends records with request or
// transition, and reads the outcome through dynamic or through ZTSim calls that take a node number
// instead of a descriptor. Write access, exclusive claims and the transition sequence number are
// each tested as a gate in front of a request. Claims belong to one open, so the two tests on
// dying holders fork a second process and use pipes to fix the order of steps. SimRegisters swaps
// in its own board set for the register and CTAB cases.
class SimRequests : public cZTsimTest
{
};

TEST_F(SimRequests, ReadOnlyOpenIsRefusedEveryWritingRequest)
{
	int fd = openNode(8, O_RDONLY);
	ASSERT_GT(fd, 0);
	// One zeroed record serves all the codes. Zeroed contents would fail on their own account (a
	// CTAB write with count 0 is EINVAL), so EPERM shows that the access check answers first.
	uint8_t record[512] = {};
	for (uint32_t code :
	     {ZT_FLASH_WRITE, ZT_REGISTER_WRITE, ZT_REGISTER_WRITE_IF_MATCH, ZT_SET_DMA_FRAME_COUNT,
	      ZT_USER_DMA_SETUP, ZT_EOF_POLLING, ZT_CTAB_WRITE, ZT_DESC_SET, ZT_CLEAR_EVENTS,
	      ZT_STATE_TRANSITION, ZT_ADVISE_START_DMA, ZT_SET_MODE, ZT_SET_BUFF_AVAIL, ZT_DPM_IO})
		EXPECT_EQ(request(fd, code, record), EPERM) << std::hex << code;
	tZTreqRegRead r{60, 0};
	EXPECT_EQ(request(fd, ZT_REGISTER_READ, &r), 0) << "reading needs no write access";
	uint32_t flags = 0x10;
	EXPECT_EQ(request(fd, ZT_SET_DEVICE_FLAGS, &flags), EPERM);
	flags = 0x3;
	EXPECT_EQ(request(fd, ZT_SET_DEVICE_FLAGS, &flags), 0) << "the debug level is anyone's";
	ZTdevice().close(fd);
}

// The flags word has two parts: 0x03 is the debug level, shared by the opens of a node, and 0x10
// is the claim, reported only to the open that holds it. Setting 0x13 through a therefore reads
// back as 0x13 on a and 0x03 on b.
TEST_F(SimRequests, DeviceFlagsKeepDebugLevelAndOneExclusiveClaim)
{
	int a = openNode(0, O_RDWR), b = openNode(0, O_RDWR);
	uint32_t flags = 0x13;
	ASSERT_EQ(request(a, ZT_SET_DEVICE_FLAGS, &flags), 0);
	EXPECT_EQ(dynamic(a).deviceFlags, 0x13u);
	EXPECT_EQ(dynamic(b).deviceFlags, 0x03u) << "the claim bit belongs to the claiming open";
	flags = 0x10;
	EXPECT_EQ(request(b, ZT_SET_DEVICE_FLAGS, &flags), EPERM);
	// A bit outside the debug level and the claim is a malformed word, hence EINVAL and not the
	// EPERM of a claim already taken.
	flags = 0x20;
	EXPECT_EQ(request(b, ZT_SET_DEVICE_FLAGS, &flags), EINVAL);
	// Closing the claiming descriptor ends the claim.
	ZTdevice().close(a);
	flags = 0x12;
	EXPECT_EQ(request(b, ZT_SET_DEVICE_FLAGS, &flags), 0);
	EXPECT_EQ(dynamic(b).deviceFlags, 0x12u);
	// The request sets the whole word, so leaving out 0x10 gives the claim back while b stays
	// open.
	flags = 0x02;
	EXPECT_EQ(request(b, ZT_SET_DEVICE_FLAGS, &flags), 0);
	int c = openNode(0, O_RDWR);
	flags = 0x10;
	EXPECT_EQ(request(c, ZT_SET_DEVICE_FLAGS, &flags), 0) << "a released claim is free";
	ZTdevice().close(b);
	ZTdevice().close(c);
}

// Exclusive claims between two processes; the claim of a process that dies without closing
// must not outlive it.
TEST_F(SimRequests, ExclusiveClaimIsSharedBetweenProcessesAndDiesWithTheProcess)
{
	// Two pipes put the processes in step: the child reports on one that it holds the claim, then
	// waits on the other until the parent has seen its own claim refused.
	int toParent[2], toChild[2];
	ASSERT_EQ(pipe(toParent), 0);
	ASSERT_EQ(pipe(toChild), 0);
	pid_t child = fork();
	ASSERT_GE(child, 0);
	if (child == 0) {
		// Opened after the fork, so this open and its claim are the child's alone.
		int fd = openNode(6, O_RDWR);
		uint32_t flags = 0x10;
		char ok =
		    (fd > 0 && ZTdevice().ioctl(fd, ZT_SET_DEVICE_FLAGS, &flags) == 0) ? 'y' : 'n';
		(void)!write(toParent[1], &ok, 1);
		// The byte's value does not matter; the blocking read keeps the child, and with it the
		// claim, alive.
		char go;
		(void)!read(toChild[0], &go, 1);
		_exit(0); // dies holding the claim, descriptor never closed
	}
	char ok = 0;
	ASSERT_EQ(read(toParent[0], &ok, 1), 1);
	ASSERT_EQ(ok, 'y');
	int fd = openNode(6, O_RDWR);
	uint32_t flags = 0x10;
	EXPECT_EQ(request(fd, ZT_SET_DEVICE_FLAGS, &flags), EPERM);
	EXPECT_EQ(dynamic(fd).openCount, 2u);
	ASSERT_EQ(write(toChild[1], "g", 1), 1);
	int status = 0;
	// The child must be gone before the claim is tried again, or the request below could still
	// meet a live holder.
	ASSERT_EQ(waitpid(child, &status, 0), child);
	EXPECT_EQ(request(fd, ZT_SET_DEVICE_FLAGS, &flags), 0);
	// The dead process's open is dropped from the count along with its claim: 2 before, 1 now.
	EXPECT_EQ(dynamic(fd).openCount, 1u);
	ZTdevice().close(fd);
	for (int p : {toParent[0], toParent[1], toChild[0], toChild[1]})
		close(p);
}

// Exclusive write is held by the driver: every writing request of another open, of this
// process or another, is refused while the claim stands; reads, status and the open go through.
TEST_F(SimRequests, ExclusiveWriteRefusesTheWritesOfEveryOtherOpen)
{
	const int holder = openNode(8, O_RDWR), other = openNode(8, O_RDWR);
	uint32_t flags = 0x10;
	ASSERT_EQ(request(holder, ZT_SET_DEVICE_FLAGS, &flags), 0);
	uint8_t record[512] = {};
	const uint32_t writing[] = {
	    ZT_FLASH_WRITE,     ZT_REGISTER_WRITE, ZT_REGISTER_WRITE_IF_MATCH, ZT_SET_DMA_FRAME_COUNT,
	    ZT_USER_DMA_SETUP,  ZT_EOF_POLLING,    ZT_CTAB_WRITE,              ZT_DESC_SET,
	    ZT_CLEAR_EVENTS,    ZT_STATE_TRANSITION, ZT_ADVISE_START_DMA,      ZT_SET_MODE,
	    ZT_SET_BUFF_AVAIL, ZT_DPM_IO};
	for (uint32_t code : writing)
		EXPECT_EQ(request(other, code, record), EPERM) << std::hex << code;
	const int third = openNode(8, O_RDWR);
	EXPECT_GT(third, 0) << "the open itself goes through";
	tZTreqRegRead r{60, 0};
	EXPECT_EQ(request(other, ZT_REGISTER_READ, &r), 0);
	// holder, other and third: a refused write costs an open nothing, and the claim does not hide
	// the other opens from the count.
	EXPECT_EQ(dynamic(other).openCount, 3u);
	tZTstatusStatic st{};
	EXPECT_EQ(request(other, ZT_GET_STATUS_STATIC, &st), 0);
	// This word lacks 0x10, yet it must not end the holder's claim; the refused register write
	// below shows that the claim still stands.
	flags = 0x2;
	EXPECT_EQ(request(other, ZT_SET_DEVICE_FLAGS, &flags), 0) << "the debug level is anyone's";
	// The holder writes; the refused requests changed nothing and were not carried out.
	tZTreqRegWrite w{60, 0x5, 0xF};
	EXPECT_EQ(request(other, ZT_REGISTER_WRITE, &w), EPERM);
	ASSERT_EQ(request(holder, ZT_REGISTER_WRITE, &w), 0);
	EXPECT_EQ(transition(holder, 4, 0), 0);
	// Idle may be requested from any state, so only the claim can be the reason for this refusal.
	EXPECT_EQ(transition(other, 1, 0), EPERM);
	EXPECT_EQ(dynamic(holder).stateWord & kZTstateMask, 4u) << "the holder's acquisition goes on";
	EXPECT_EQ(transition(holder, 1, 0), 0);
	// Node 9, the board's other frame grabber, is no part of the claim.
	const int nine = openNode(9, O_RDWR);
	EXPECT_EQ(request(nine, ZT_REGISTER_WRITE, &w), 0);
	ZTdevice().close(nine);
	// A claim given back, then one closed with its descriptor, frees the writes.
	flags = 0x0;
	ASSERT_EQ(request(holder, ZT_SET_DEVICE_FLAGS, &flags), 0);
	EXPECT_EQ(request(other, ZT_REGISTER_WRITE, &w), 0);
	// third was opened while the claim stood and can still take it once it is free.
	flags = 0x10;
	ASSERT_EQ(request(third, ZT_SET_DEVICE_FLAGS, &flags), 0);
	EXPECT_EQ(request(other, ZT_REGISTER_WRITE, &w), EPERM);
	ZTdevice().close(third);
	EXPECT_EQ(request(other, ZT_REGISTER_WRITE, &w), 0);
	ZTdevice().close(holder);
	ZTdevice().close(other);
}

// A holder that dies without closing takes its claim with it: the next refusal looks first.
TEST_F(SimRequests, ExclusiveWriteOfADeadProcessRefusesNothing)
{
	// Opened before the claim exists and kept throughout: the same descriptor is refused while the
	// child lives and served after its death, with no new open or claim request in between.
	const int fd = openNode(8, O_RDWR);
	int ready[2], go[2];
	ASSERT_EQ(pipe(ready), 0);
	ASSERT_EQ(pipe(go), 0);
	pid_t child = fork();
	ASSERT_GE(child, 0);
	if (child == 0) {
		const int held = openNode(8, O_RDWR);
		uint32_t flags = 0x10;
		char ok = held > 0 && ZTdevice().ioctl(held, ZT_SET_DEVICE_FLAGS, &flags) == 0 ? 'y' : 'n';
		(void)!write(ready[1], &ok, 1);
		char c;
		(void)!read(go[0], &c, 1);
		_exit(0); // dies holding the claim, descriptor never closed
	}
	char ok = 0;
	ASSERT_EQ(read(ready[0], &ok, 1), 1);
	ASSERT_EQ(ok, 'y');
	tZTreqRegWrite w{60, 0x5, 0xF};
	EXPECT_EQ(request(fd, ZT_REGISTER_WRITE, &w), EPERM);
	ASSERT_EQ(write(go[1], "g", 1), 1);
	int status = 0;
	ASSERT_EQ(waitpid(child, &status, 0), child);
	// The plain write itself must notice that the holder is gone.
	EXPECT_EQ(request(fd, ZT_REGISTER_WRITE, &w), 0);
	EXPECT_EQ(dynamic(fd).openCount, 1u);
	ZTdevice().close(fd);
	for (int p : {ready[0], ready[1], go[0], go[1]})
		close(p);
}

// One row of the move table: the state word set beforehand, the move asked for and the errno
// expected, 0 for an allowed move. ERANGE marks a state or argument that cannot be asked for,
// EBUSY a valid request made from the wrong state: from 4, request 6 with argument 2 is ERANGE,
// while from 1 the same request with argument 1 is EBUSY.
struct tMove {
	uint32_t from;
	// May carry bits above the state number: 0x40000004 asks for state 4 and is accepted,
	// 0x10000004 is ERANGE.
	uint32_t request;
	uint32_t argument;
	int error;
};

// The allowed moves: idle from anywhere; snapshot (argument not 0) and continuous from idle,
// snapshot done and continuous done; stopping from continuous with argument 1.
const tMove kMoves[] = {
    {1, 1, 0, 0},          {4, 1, 0, 0},
    {5, 1, 0, 0},          {1, 2, 3, 0},
    {3, 2, 3, 0},          {7, 2, 3, 0},
    {1, 2, 0, ERANGE},     {4, 2, 3, EBUSY},
    {5, 2, 1, EBUSY},      {1, 4, 0, 0},
    {3, 4, 0, 0},          {7, 4, 0, 0},
    {4, 4, 0, EBUSY},      {6, 4, 0, EBUSY},
    {4, 6, 1, 0},          {4, 6, 2, ERANGE},
    {1, 6, 1, EBUSY},      {7, 6, 1, EBUSY},
    {1, 3, 0, ERANGE},     {1, 5, 0, ERANGE},
    {1, 7, 0, ERANGE},     {1, 0, 0, ERANGE},
    {1, 9, 0, ERANGE},     {1, 0x40000004, 0, 0},
    {1, 0x20000001, 0, 0}, {1, 0x10000004, 0, ERANGE},
};

TEST_F(SimRequests, StateTransitionsFollowTheAllowedMoves)
{
	int fd = openNode(8, O_RDWR);
	for (const tMove &m : kMoves) {
		SCOPED_TRACE(testing::Message() << m.from << " -> 0x" << std::hex << m.request);
		// The full mask also clears upper bits that an earlier row left in the state word.
		ASSERT_EQ(ZTSimSetStateBits(8, m.from, 0xFFFFFFFFu), 0);
		// Read after the state is set, because that step advances the number too.
		uint32_t seq = dynamic(fd).transitionSeq;
		EXPECT_EQ(transition(fd, m.request, m.argument), m.error);
		tZTstatusDynamic d = dynamic(fd);
		if (m.error == 0) {
			EXPECT_EQ(d.stateWord, m.request)
			    << "upper bits travel into the state word";
			EXPECT_EQ(d.transitionSeq, seq + 1);
		} else {
			EXPECT_EQ(d.stateWord, m.from);
			EXPECT_EQ(d.transitionSeq, seq);
		}
	}
	ZTdevice().close(fd);
}

// A transition carries the sequence number its caller last saw, so a decision based on an outdated
// state is refused instead of undoing another user's move.
TEST_F(SimRequests, StaleSequenceNumberIsRefusedWithEINVAL)
{
	int a = openNode(8, O_RDWR), b = openNode(8, O_RDWR);
	uint32_t seq = dynamic(a).transitionSeq;
	ASSERT_EQ(transition(b, 4, 0), 0); // another user moved the state meanwhile
	// Asks for idle, which is allowed from any state, so only the old number can cause the
	// refusal.
	tZTreqStateTransition stale{seq, 1, 0};
	EXPECT_EQ(request(a, ZT_STATE_TRANSITION, &stale), EINVAL);
	EXPECT_EQ(dynamic(a).stateWord, 4u);
	stale.sequence = dynamic(a).transitionSeq;
	EXPECT_EQ(request(a, ZT_STATE_TRANSITION, &stale), 0);
	// The driver's own moves advance the number as well.
	seq = dynamic(a).transitionSeq;
	ASSERT_EQ(ZTSimSetStateBits(8, 3, 0xF), 0);
	EXPECT_EQ(dynamic(a).transitionSeq, seq + 1);
	ZTdevice().close(a);
	ZTdevice().close(b);
}

class SimRegisters : public SimRequests
{
protected:
	// Both nodes have 256 registers, but only video0 has holes.
	std::string boardSet() const override
	{
		return "video0 zentrel type=11 pci=0xA001 master=1 registers=256 "
		       "holes=100-109,200\n"
		       "video1 zentrel type=11 pci=0xA001 master=1 registers=256\n";
	}
};

TEST_F(SimRegisters, RangeHolesAndMaskedMerge)
{
	int fd = openNode(0, O_RDWR);
	// Indexes on both sides of each edge: a hole inside the range is EFAULT, an index from 256 up
	// is EINVAL, for reads and writes alike.
	struct tCase {
		uint32_t reg;
		int error;
	} cases[] = {{0, 0},        {99, 0},  {100, EFAULT}, {109, EFAULT},        {110, 0},
	             {200, EFAULT}, {255, 0}, {256, EINVAL}, {0xFFFFFFFFu, EINVAL}};
	for (const tCase &c : cases) {
		tZTreqRegRead r{c.reg, 0};
		EXPECT_EQ(request(fd, ZT_REGISTER_READ, &r), c.error) << c.reg;
		tZTreqRegWrite w{c.reg, 1, 1};
		EXPECT_EQ(request(fd, ZT_REGISTER_WRITE, &w), c.error) << c.reg;
	}
	tZTreqRegWrite w{42, 0xAAAAAAAAu, 0xFFFFFFFFu};
	ASSERT_EQ(request(fd, ZT_REGISTER_WRITE, &w), 0);
	// Only bits under the mask change: 0xAAAAAAAA keeps 0xAAAA00AA, the new value adds 0x5500,
	// giving 0xAAAA55AA.
	w = {42, 0x55555555u, 0x0000FF00u};
	ASSERT_EQ(request(fd, ZT_REGISTER_WRITE, &w), 0);
	uint32_t v = 0;
	ASSERT_EQ(ZTSimRegisterPeek(0, 42, &v), 0);
	EXPECT_EQ(v, 0xAAAA55AAu);
	w = {42, 0xFFFFFFFFu, 0};
	ASSERT_EQ(request(fd, ZT_REGISTER_WRITE, &w), 0);
	ASSERT_EQ(ZTSimRegisterPeek(0, 42, &v), 0);
	EXPECT_EQ(v, 0xAAAA55AAu) << "a zero mask changes nothing";
	// Each frame grabber has its own register file.
	ASSERT_EQ(ZTSimRegisterPeek(1, 42, &v), 0);
	EXPECT_EQ(v, 0u);
	ZTdevice().close(fd);
}

struct tMatchCase {
	// Flattened: pair i has its value at 2 * i and its mask at 2 * i + 1.
	uint32_t compare[6]; // three value/mask pairs
	int error;
};

// A pair matches when its mask is not 0 and the register under that mask equals its value; one
// such pair is enough. With 0x1234 in the register, value 0x34 under mask 0xFF matches and 0x35
// does not.
TEST_F(SimRegisters, WriteIfMatchWritesWhenOnePairWithAMaskMatches)
{
	int fd = openNode(0, O_RDWR);
	const tMatchCase cases[] = {
	    {{0x34, 0xFF, 0, 0, 0, 0}, 0},
	    {{0x35, 0xFF, 0, 0, 0, 0}, EAGAIN},
	    {{0x35, 0xFF, 0x34, 0xFF00, 0, 0}, EAGAIN}, // 0x1234 & 0xFF00 is 0x1200
	    {{0x35, 0xFF, 0x1200, 0xFF00, 0, 0}, 0},
	    {{0, 0, 0, 0, 0, 0}, EAGAIN}, // masks of 0 never match
	    {{0x99, 0, 0x98, 0, 0x1234, 0xFFFF}, 0},
	};
	for (const tMatchCase &c : cases) {
		// Set afresh for each case, since a successful write changes the top byte.
		ASSERT_EQ(ZTSimRegisterPoke(0, 7, 0x1234), 0);
		tZTreqRegWriteIfMatch m{};
		m.reg = 7;
		m.value = 0xAB000000u;
		m.writeMask = 0xFF000000u;
		for (int i = 0; i < 3; i++) {
			m.compare[i].value = c.compare[2 * i];
			m.compare[i].mask = c.compare[2 * i + 1];
		}
		EXPECT_EQ(request(fd, ZT_REGISTER_WRITE_IF_MATCH, &m), c.error);
		uint32_t v = 0;
		ZTSimRegisterPeek(0, 7, &v);
		// On a match only the top byte is written, so 0x1234 becomes 0xAB001234; on EAGAIN the
		// register keeps its value.
		EXPECT_EQ(v, c.error ? 0x1234u : 0xAB001234u);
	}
	ZTdevice().close(fd);
}

TEST_F(SimRegisters, CtabTablesRoundTripWithCheckedOffsets)
{
	int fd = openNode(0, O_RDWR);
	uint32_t in[16], out[16] = {};
	// Sixteen different values, 0x100 to 0x10F, so a shifted or reordered table would not compare
	// equal.
	for (int i = 0; i < 16; i++)
		in[i] = 0x100u + i;
	tZTreqCTAB w{16, 256, uint64_t(uintptr_t(in))};
	ASSERT_EQ(request(fd, ZT_CTAB_WRITE, &w), 0);
	tZTreqCTAB r{16, 256, uint64_t(uintptr_t(out))};
	ASSERT_EQ(request(fd, ZT_CTAB_READ, &r), 0);
	EXPECT_EQ(std::memcmp(in, out, sizeof in), 0);
	// The round trip would also pass if write and read shared the same wrong offset; looking into
	// node 0's table at 256 rules that out.
	uint32_t peek[16];
	ASSERT_EQ(ZTSimCtabPeek(0, 256, peek, 16), 0);
	EXPECT_EQ(std::memcmp(in, peek, sizeof in), 0);
	// The same count is accepted at offset 256 and refused at offset 8.
	tZTreqCTAB bad{16, 8, uint64_t(uintptr_t(in))};
	EXPECT_EQ(request(fd, ZT_CTAB_WRITE, &bad), EINVAL);
	bad = {0, 0, uint64_t(uintptr_t(in))};
	EXPECT_EQ(request(fd, ZT_CTAB_WRITE, &bad), EINVAL);
	// A null table address has an error of its own, EFAULT, apart from the EINVAL of a bad count
	// or offset.
	bad = {16, 0, 0};
	EXPECT_EQ(request(fd, ZT_CTAB_READ, &bad), EFAULT);
	ZTdevice().close(fd);
}

} // namespace

namespace
{

// Every request keeps to its record: the driver writes nothing past the size its code gives,
// and a request the driver only reads (direction W) leaves the record as it was.
TEST_F(SimRequests, RequestsKeepToTheSizeAndDirectionOfTheirCode)
{
	int fd = openNode(3, O_RDWR);
	const uint32_t codes[] = {
	    ZT_VIDIOC_QUERYCAP,
	    ZT_SET_DEVICE_FLAGS,
	    ZT_GET_STATUS_STATIC,
	    ZT_GET_STATUS_DYNAMIC,
	    ZT_REGISTER_READ,
	    ZT_REGISTER_WRITE,
	    ZT_REGISTER_WRITE_IF_MATCH,
	    ZT_SET_DMA_FRAME_COUNT,
	    ZT_EOF_POLLING,
	    ZT_SIGNAL_QUEUE,
	    ZT_SIGNAL_PENDING,
	    ZT_CTAB_READ,
	    ZT_DESC_GET,
	    ZT_CLEAR_EVENTS,
	    ZT_STATE_TRANSITION,
	    ZT_SERIAL_DATA_GET,
	    ZT_MISC_DRVR_INFO,
	    ZT_ADVISE_START_DMA,
	    ZT_SET_MODE,
	    ZT_GET_BUFF_STATUS,
	    ZT_GET_BUFF_ID,
	    ZT_GET_XINFO,
	    ZT_SPECIAL_DRVR_IO,
	    ZT_SPECIAL_TEST,
	};
	for (uint32_t code : codes) {
		SCOPED_TRACE(testing::Message() << std::hex << code);
		uint32_t size = code == ZT_VIDIOC_QUERYCAP ? 104 : ZTrequestSize(code);
		// The 64 bytes of 0xCC behind the record are a guard: a byte there that changes was
		// written past the request's size.
		std::vector<uint8_t> buffer(size + 64, 0xCC);
		std::memset(buffer.data(), 0, size);
		std::vector<uint8_t> before = buffer;
		// The result is ignored on purpose: a request that fails must keep to its record too.
		request(fd, code, buffer.data());
		for (uint32_t i = size; i < size + 64; i++)
			ASSERT_EQ(buffer[i], 0xCC) << "written past the record at " << i;
		// The top two bits of an ioctl code give its direction; 1 means the caller only passes
		// data in, so the buffer must come back unchanged.
		if ((code >> 30) == 1) {
			EXPECT_EQ(buffer, before) << "a write-only request changed its record";
		}
	}
	ZTdevice().close(fd);
}

} // namespace
