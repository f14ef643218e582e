// The Orvik Camera Link serial port on the simulated board: its fields, opening and the owner
// record, the camera's replies, the receive ring, ownership across objects and processes,
// bounded waits, the serial-receive signal and the trace.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "ZTciIface.h"
#include "ZTorvikFixture.h"
#include "base/ZTclock.h"
#include "support/ZTserialRace.h"

namespace
{

constexpr uint32_t kCON112 = 112;
// In register 112 the baud code fills bits 16 to 23, the receive interrupt enable is bit 9 and
// loopback is bit 13.
constexpr uint32_t kBaudBits = 0x00FF0000u, kRxIntEnable = 1u << 9, kLoopback = 1u << 13;

// The start of a process in clock ticks after boot, as /proc shows it; 0 when not there.
uint64_t startOf(pid_t pid)
{
	std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
	std::string all;
	std::getline(f, all);
	// The second field is the program name in parentheses, which may itself hold spaces or a ')'.
	// Only the last ')' is sure to end it. A missing file leaves the line empty, so nothing is
	// found and the answer is 0.
	const size_t close = all.rfind(')');
	if (close == std::string::npos)
		return 0;
	std::istringstream rest(all.substr(close + 2));
	std::string field;
	// The text after ") " begins with field 3. The loop drops fields 3 to 21, and the next one
	// read is field 22, the start time.
	for (int k = 3; k < 22 && rest >> field; ++k) {
	}
	uint64_t start = 0;
	rest >> start;
	return start;
}

// The tests drive the port through the C interface, and these helpers look at the result from
// outside it: the slot 6 record through a second object, the camera's view through the simulator,
// and the library's log lines in gOrvikPushed.
class OrvikSerial : public cOrvikTest
{
protected:
	static cTestOrvik *board(tCIp h)
	{
		// Gives null when the handle's object is not a cTestOrvik, and the tests use the result
		// unchecked, so pass only handles of boards opened by the fixture.
		return dynamic_cast<cTestOrvik *>(cZTVFG::FromHandle(h));
	}
	// The owner record in slot 6 as another object reads it; empty when nobody owns the port.
	std::map<std::string, tCIU32> ownerRecord()
	{
		std::map<std::string, tCIU32> out;
		// A separate object opened with access 0 reads the record, so the answer comes from the
		// driver's slot and not from what the claimant remembers.
		cTestOrvik *observer = open(kNode, 0);
		EXPECT_NE(observer, nullptr);
		if (!observer)
			return out;
		tCItypedData *owner = nullptr;
		EXPECT_EQ(observer->VFGinquire2(nullptr, nullptr, nullptr, nullptr, nullptr,
		                                nullptr, &owner, nullptr, nullptr, nullptr),
		          kCIEnoErr);
		// Absent items are simply left out. A record that has only a lock gives a map of one
		// entry, while one with none of these keys would look like a free port. The values are
		// copied before the observer closes.
		for (const char *key : {"SerialOwnerLock", "SerialDataBits", "SerialParity",
		                        "SerialStopBits", "SerialBaud", "SerialOwnerPid"})
			if (const tCItdpEntry *e = cZTVFG::FindInTDP(owner, key))
				out[key] = *static_cast<const tCIU32 *>(e->value);
		close(observer);
		return out;
	}
	// The multiple counts in steps of 9600 baud, so the default of 12 opens the port at 115200.
	tCIp openPort(unsigned multiple = 12)
	{
		cTestOrvik *b = open(kNode, 1);
		// EXPECT and an explicit return, because ASSERT can only be used in functions returning
		// void.
		EXPECT_NE(b, nullptr);
		if (!b)
			return nullptr;
		EXPECT_EQ(CiCLinit(handle(b), 8, 0, 1, multiple), kCIEnoErr);
		return handle(b);
	}
	static tCIRC send(tCIp h, const std::string &text)
	{
		// The cast only fits the parameter's type. The length goes along, so no terminating zero
		// is sent.
		return CiCLwriteBytes(h, tCIU32(text.size()),
		                      reinterpret_cast<tCIU8 *>(const_cast<char *>(text.data())));
	}
	// What the ring delivers within `ms` milliseconds of virtual time, read every millisecond.
	std::string readFor(tCIp h, size_t want, int ms = 50)
	{
		std::string got;
		// Virtual time moves only through the advance at the end of each round, 1,000,000 ns or 1
		// ms. An empty result with the default of 50 therefore means 50 empty reads over 50 ms.
		// More than `want` bytes may come back, as one read takes up to 64.
		for (int k = 0; k < ms && got.size() < want; ++k) {
			tCIU8 bytes[64];
			tCIU32 count = 0;
			EXPECT_EQ(CiCLreadBytes(h, sizeof bytes, &count, bytes), kCIEnoErr);
			got.append(reinterpret_cast<char *>(bytes), count);
			ZTSimAdvanceTime(1000000);
		}
		return got;
	}
	static void addReply(const std::string &command, const std::string &reply)
	{
		ASSERT_EQ(ZTSimCLCameraAddReply(kNode,
		                                reinterpret_cast<const uint8_t *>(command.data()),
		                                uint32_t(command.size()),
		                                reinterpret_cast<const uint8_t *>(reply.data()),
		                                uint32_t(reply.size())),
		          0);
	}
	// Returns all the camera has heard so far. Reading doesn't empty it, so tests compare with the
	// whole history.
	static std::string heard()
	{
		uint8_t bytes[4096];
		uint32_t count = 0;
		EXPECT_EQ(ZTSimCLCameraHeard(kNode, bytes, sizeof bytes, &count), 0);
		// The count may exceed the buffer, so the string is limited to the bytes that fit.
		return std::string(reinterpret_cast<char *>(bytes),
		                   std::min<uint32_t>(count, 4096));
	}
	bool logged(const std::string &text) const
	{
		// Matches the complete line; use loggedStart for lines that end in numbers that vary.
		return std::find(gOrvikPushed.begin(), gOrvikPushed.end(), text) !=
		       gOrvikPushed.end();
	}
	bool loggedStart(const std::string &start) const
	{
		return std::any_of(gOrvikPushed.begin(), gOrvikPushed.end(),
		                   [&](const std::string &s) { return s.starts_with(start); });
	}
	// Stores a foreign owner record into slot 6, as another process would.
	void foreignClaim(cTestOrvik *by, tCIU32 lock)
	{
		// The status is refreshed first because the store must name the current descriptor
		// counter. The record gets nothing but the lock, so its other items are missing on
		// purpose.
		ASSERT_EQ(by->SetGSD(0), kCIEnoErr);
		tCItypedData *list = nullptr;
		ASSERT_EQ(by->AddTDP(&list, kCItdpU32, 0, "SerialOwnerLock", &lock), kCIEnoErr);
		ASSERT_EQ(by->TDPtoDriver(list, 6, tCIU32(by->DynamicStatus().descCounter)),
		          kCIEnoErr);
		cZTVFG::FreeTDP(list);
	}
};

// The serial code addresses these fields by number. If a row were inserted into the table above
// them, it would write to other fields without any error, and this test would show it.
TEST_F(OrvikSerial, TheFeatureFindsItsFieldsAtTheirFixedIndices)
{
	cTestOrvik *b = open(kNode, 1);
	ASSERT_NE(b, nullptr);
	const struct {
		int index;
		const char *name;
	} rows[] = {{215, "RS232_TX_DATA"},       {216, "RS232_TX_GO"},
	            {217, "RS232_RX_INT_ENABLE"}, {218, "RS232_RX_FIFO_CLEAR"},
	            {221, "RS232_LOOPBACK_EN"},   {222, "RS232_BAUD_RATE"},
	            {226, "RS232_TX_READY"},      {349, "ENINT_ALL"}};
	for (const auto &r : rows)
		EXPECT_STREQ(b->FieldNameFromNdx(r.index), r.name) << r.index;
}

TEST_F(OrvikSerial, OpeningSetsTheBaudCodeAndRecordsTheOwnerOrRefusesUntouched)
{
	// The codes are single bits, but the multiples don't simply double: after 4 comes 6 (57600
	// baud) with code 8, and then 12 with code 16. A multiple of 8 is therefore refused, as is any
	// framing here other than 8 bits, no parity and 1 stop bit.
	const struct {
		tCIU32 bits, parity, stop, multiple;
		tCIU32 code; // 0: refused
	} rows[] = {
	    {8, 0, 1, 1, 1},   {8, 0, 1, 2, 2},   {8, 0, 1, 4, 4},   {8, 0, 1, 6, 8},
	    {8, 0, 1, 12, 16}, {8, 0, 1, 24, 32}, {8, 0, 1, 48, 64}, {8, 0, 1, 96, 128},
	    {8, 0, 1, 8, 0},   {8, 0, 1, 0, 0},   {8, 0, 1, 3, 0},   {7, 0, 1, 1, 0},
	    {8, 1, 1, 1, 0},   {8, 0, 0, 1, 0},   {8, 0, 2, 12, 0},
	};
	cTestOrvik *b = open(kNode, 1);
	ASSERT_NE(b, nullptr);
	tCIp h = handle(b);
	for (const auto &r : rows) {
		SCOPED_TRACE(testing::Message()
		             << r.bits << " " << r.parity << " " << r.stop << " " << r.multiple);
		ASSERT_EQ(b->SetGSD(1), kCIEnoErr);
		// Taken after a refresh and before the call, since the claim uses the counter it was
		// stored under as its lock.
		const tCIU32 counter = tCIU32(b->DynamicStatus().descCounter);
		mark();
		const tCIRC rc = CiCLinit(h, r.bits, r.parity, r.stop, r.multiple);
		// A refusal must come before any side effect: no register write and no owner record.
		if (!r.code) {
			EXPECT_EQ(rc, kCIEnotSupported);
			EXPECT_TRUE(registerWrites().empty());
			EXPECT_TRUE(ownerRecord().empty());
			continue;
		}
		ASSERT_EQ(rc, kCIEnoErr);
		EXPECT_EQ((reg(kCON112) & kBaudBits) >> 16, r.code);
		EXPECT_EQ(reg(kCON112) & kRxIntEnable, kRxIntEnable);
		auto owner = ownerRecord();
		EXPECT_EQ(owner["SerialOwnerLock"], counter); // the counter the claim stored under
		EXPECT_EQ(owner["SerialDataBits"], 8u);
		EXPECT_EQ(owner["SerialParity"], 0u);
		EXPECT_EQ(owner["SerialStopBits"], 1u);
		// For example, a multiple of 12 records 115200.
		EXPECT_EQ(owner["SerialBaud"], 9600u * r.multiple);
		EXPECT_EQ(owner["SerialOwnerPid"], tCIU32(getpid()));
		// The owner's own second opening finds the port taken and leaves the claim.
		EXPECT_EQ(CiCLinit(h, 8, 0, 1, r.multiple), kCIEresourceBusy);
		EXPECT_FALSE(ownerRecord().empty());
		// Needed for the next row too, which would otherwise find the port busy.
		EXPECT_EQ(CiCLterm(h), kCIEnoErr);
		EXPECT_TRUE(ownerRecord().empty());
		EXPECT_EQ(reg(kCON112) & kRxIntEnable, 0u);
	}
}

TEST_F(OrvikSerial, ACommandGetsTheCamerasReplyOnlyWhileTheCameraIsPowered)
{
	addReply("ID?\r", "ZTSIMCAM\r");
	addReply("GAIN=2\r", "OK\r");
	// The same rate as the port's multiple of 12, 12 * 9600; at different rates the two don't
	// understand each other.
	ASSERT_EQ(ZTSimCLCameraSetBaud(kNode, 115200), 0);
	tCIp h = openPort(12);
	// No PoCL yet: the camera is dark.
	ASSERT_EQ(send(h, "ID?\r"), kCIEnoErr);
	EXPECT_EQ(readFor(h, 9), "");
	EXPECT_EQ(heard(), "");
	// A dark camera sends no clock, so this shows the missing power independently of the serial
	// line.
	EXPECT_EQ(board(h)->CLclockDetected(), 0);

	const int pocl = board(h)->FieldNdxFromStr("F_0_ENABLE_POCL_SYSTEM");
	// A name that isn't found gives a negative index, which the cast below would turn into a huge
	// field number.
	ASSERT_GE(pocl, 0);
	ASSERT_EQ(CiFieldPoke(h, tCIU32(pocl), 1), kCIEnoErr);
	EXPECT_EQ(board(h)->CLclockDetected(), 1);
	ASSERT_EQ(send(h, "ID?\r"), kCIEnoErr);
	EXPECT_EQ(readFor(h, 9), "ZTSIMCAM\r");
	ASSERT_EQ(send(h, "GAIN=2\r"), kCIEnoErr);
	EXPECT_EQ(readFor(h, 3), "OK\r");
	// A line the camera does not know.
	ASSERT_EQ(ZTSimCLCameraSetFallback(kNode, reinterpret_cast<const uint8_t *>("ERR\r"), 4),
	          0);
	ASSERT_EQ(send(h, "GAIN=99\r"), kCIEnoErr);
	EXPECT_EQ(readFor(h, 4), "ERR\r");
	// The first "ID?" is not in the history because the camera had no power when it was sent.
	EXPECT_EQ(heard(), "ID?\rGAIN=2\rGAIN=99\r");

	// Loopback: the bytes come back through the ring and the camera hears nothing more.
	ASSERT_EQ(CiCLloopback(h, 1), kCIEnoErr);
	EXPECT_EQ(reg(kCON112) & kLoopback, kLoopback);
	ASSERT_EQ(send(h, "ping"), kCIEnoErr);
	EXPECT_EQ(readFor(h, 4), "ping");
	EXPECT_EQ(heard(), "ID?\rGAIN=2\rGAIN=99\r");
	ASSERT_EQ(CiCLloopback(h, 0), kCIEnoErr);

	// At another rate the camera hears nothing and its replies arrive garbled.
	ASSERT_EQ(CiCLterm(h), kCIEnoErr);
	// A multiple of 1 is 9600 baud while the camera still listens at 115200.
	ASSERT_EQ(CiCLinit(h, 8, 0, 1, 1), kCIEnoErr);
	ASSERT_EQ(send(h, "ID?\r"), kCIEnoErr);
	EXPECT_EQ(readFor(h, 9), "");
	ASSERT_EQ(ZTSimCLCameraSetMode(kNode, "echo", 0), 0);
	// Now both sides run at 9600, so the echo comes back intact.
	ASSERT_EQ(ZTSimCLCameraSetBaud(kNode, 9600), 0);
	ASSERT_EQ(send(h, "xy"), kCIEnoErr);
	EXPECT_EQ(readFor(h, 2), "xy");
	// An echo on its way when the camera changes its rate arrives garbled.
	ASSERT_EQ(send(h, "q"), kCIEnoErr);
	// Changed between the send and the first read, while the echo has yet to arrive.
	ASSERT_EQ(ZTSimCLCameraSetBaud(kNode, 19200), 0);
	// A garbled byte still takes its place in the ring, so the length is 1 and only the content
	// differs.
	const std::string garbled = readFor(h, 1);
	EXPECT_EQ(garbled.size(), 1u);
	EXPECT_NE(garbled, "q");
}

TEST_F(OrvikSerial, RepliesReachTheRingOnlyWhileTheReceiveInterruptIsOn)
{
	addReply("ID?\r", "ZTSIMCAM\r");
	ASSERT_EQ(ZTSimCLCameraSetBaud(kNode, 115200), 0);
	// Powers the camera without the PoCL field, which this test isn't about.
	ASSERT_EQ(ZTSimOrvikCameraSelfPowered(kNode, 1), 0);
	tCIp h = openPort(12);
	// The serial interrupt count is taken before and after. Only a rise is required, as the number
	// of interrupts per reply is not fixed here.
	tCIU32 before[kCINinterruptCounters] = {}, after[kCINinterruptCounters] = {};
	ASSERT_EQ(CiGetIntCounts(h, before), kCIEnoErr);
	tPrivateSignalHandle s{};
	// Signal 2 is the serial receive signal; switching it is what turns the receive interrupt on
	// and off in this test.
	s.signal = 2;
	ASSERT_EQ(board(h)->SetSignalEnabled(&s, 0), kCIEnoErr);
	ASSERT_EQ(send(h, "ID?\r"), kCIEnoErr);
	EXPECT_EQ(readFor(h, 9), "");
	// The FIFO kept the bytes; they reach the ring once the interrupt is on.
	ASSERT_EQ(board(h)->SetSignalEnabled(&s, 1), kCIEnoErr);
	EXPECT_EQ(readFor(h, 9), "ZTSIMCAM\r");
	ASSERT_EQ(CiGetIntCounts(h, after), kCIEnoErr);
	EXPECT_GT(after[kCIintCountSERIAL], before[kCIintCountSERIAL]);
	// A cleared FIFO drops what waits.
	ASSERT_EQ(board(h)->SetSignalEnabled(&s, 0), kCIEnoErr);
	ASSERT_EQ(send(h, "ID?\r"), kCIEnoErr);
	// The result is ignored: the call only lets 5 ms of virtual time pass so that the reply
	// reaches the FIFO, where it waits with the interrupt off.
	readFor(h, 9, 5);
	const int clear = board(h)->FieldNdxFromStr("RS232_RX_FIFO_CLEAR");
	ASSERT_GE(clear, 0);
	ASSERT_EQ(CiFieldPoke(h, tCIU32(clear), 1), kCIEnoErr);
	EXPECT_EQ(reg(kCON112) & (1u << 10), 0u); // it clears itself
	ASSERT_EQ(board(h)->SetSignalEnabled(&s, 1), kCIEnoErr);
	// With the interrupt on again, anything left in the FIFO would turn up here, as it did earlier
	// in the test.
	EXPECT_EQ(readFor(h, 9), "");
}

TEST_F(OrvikSerial, TheRingCountWrapsAroundItsEnd)
{
	tCIp h = openPort();
	const tCIU32 ring = board(h)->StaticStatus().serialRingSize;
	// The rows below need a ring longer than their 16 waiting bytes.
	ASSERT_GT(ring, 16u);
	const struct {
		// Each row moves the read index on by `consumed` and then leaves `waiting` bytes. The
		// largest fill is ring - 1, because a completely full ring would have equal indices, just
		// like an empty one.
		tCIU32 consumed, waiting;
	} rows[] = {{0, 0}, {0, 5}, {ring - 6, 16}, {ring - 1, 1}, {10, ring - 1}};
	// The content doesn't matter. The buffer is as large as the ring, so one read can empty it.
	std::vector<uint8_t> bytes(ring, 0x55);
	for (const auto &r : rows) {
		SCOPED_TRACE(testing::Message() << r.consumed << " " << r.waiting);
		tCIU32 count = 0;
		// Move the read index on, then fill.
		ASSERT_EQ(ZTSimSerialPush(kNode, bytes.data(), r.consumed), 0);
		ASSERT_EQ(CiCLreadBytes(h, ring, &count, bytes.data()), kCIEnoErr);
		ASSERT_EQ(ZTSimSerialPush(kNode, bytes.data(), r.waiting), 0);
		ASSERT_EQ(CiCLgetBytesAvail(h, &count), kCIEnoErr);
		EXPECT_EQ(count, r.waiting);
		const tZTstatusDynamic &d = board(h)->DynamicStatus();
		// Counting from index 0, the first two rows leave the read index at 5 and the third moves
		// it to ring - 1. Its 16 bytes then put the write index at 15, below the read index, so a
		// plain difference would be wrong.
		EXPECT_EQ(d.serialWrite, (d.serialRead + r.waiting) % ring);
		ASSERT_EQ(CiCLreadBytes(h, ring, &count, bytes.data()), kCIEnoErr);
		EXPECT_EQ(count, r.waiting);
	}
	// Starts at 7 so that the 0 shows the call sets the count even when nothing is waiting.
	tCIU32 count = 7;
	tCIU8 byte = 0;
	EXPECT_EQ(CiCLreadBytes(h, 1, &count, &byte), kCIEnoErr);
	EXPECT_EQ(count, 0u);
	EXPECT_EQ(CiCLgetBytesAvail(h, nullptr), kCIEnullArg);
	// Writing no bytes succeeds, but a null buffer with a length is refused.
	EXPECT_EQ(CiCLwriteBytes(h, 0, &byte), kCIEnoErr);
	EXPECT_EQ(CiCLwriteBytes(h, 1, nullptr), kCIEnullArg);
}

TEST_F(OrvikSerial, OwnershipIsCheckedBeforeEveryAccess)
{
	cTestOrvik *other = open(kNode, 1);
	ASSERT_NE(other, nullptr);
	tCIp o = handle(other);
	tCIU8 byte = 0;
	tCIU32 count = 0, info[4];
	// Nobody holds the port: token 0 refuses the owner's operations; the count is anyone's.
	EXPECT_EQ(CiCLreadBytes(o, 1, &count, &byte), kCIEnotOpen);
	EXPECT_EQ(CiCLwriteBytesToFIFO(o, 1, &byte), kCIEnotOpen);
	EXPECT_EQ(CiCLloopback(o, 1), kCIEnotOpen);
	EXPECT_EQ(CiCLterm(o), kCIEnotOpen);
	EXPECT_EQ(CiCLgetBytesAvail(o, &count), kCIEnoErr);
	EXPECT_EQ(CiCLinfo(o, &info[0], &info[1], &info[2], &info[3]), kCIEnotOpen);

	tCIp h = openPort();
	// A taken port answers busy to a claim, whereas operations reserved for the owner answer not
	// open to an object without a claim.
	EXPECT_EQ(CiCLinit(o, 8, 0, 1, 12), kCIEresourceBusy);
	// The settings can be read by any object while somebody holds the port.
	EXPECT_EQ(CiCLinfo(o, &info[0], &info[1], &info[2], &info[3]), kCIEnoErr);
	EXPECT_EQ(std::vector<tCIU32>(info, info + 4), (std::vector<tCIU32>{8, 0, 1, 115200}));
	EXPECT_EQ(CiCLloopback(o, 1), kCIEnotOpen);
	EXPECT_EQ(reg(kCON112) & kLoopback, 0u);
	EXPECT_EQ(CiCLterm(o), kCIEnotOpen);
	EXPECT_FALSE(ownerRecord().empty());

	// Another writer replaces the record: the owner learns it at its next access.
	foreignClaim(other, 4242);
	// Cleared so that the messages checked below come from the write alone.
	gOrvikPushed.clear();
	// This object does hold a token, but it no longer matches the record, hence a failure and not
	// kCIEnotOpen.
	EXPECT_EQ(CiCLwriteBytesToFIFO(h, 1, &byte), kCIEfailureErr);
	EXPECT_TRUE(loggedStart("cZTVFGCL2::IsItOurs(ERR:): we have "));
	// The owner's own lock varies from run to run, so only the start and the end of the line are
	// compared.
	EXPECT_TRUE(std::any_of(gOrvikPushed.begin(), gOrvikPushed.end(), [](const std::string &s) {
		return s.ends_with(" lock, driver has 4242");
	}));
	EXPECT_EQ(CiCLreadBytes(h, 1, &count, &byte), kCIEfailureErr);
	// Closing is refused as well, so a former owner can't remove the record of whoever replaced
	// it.
	EXPECT_EQ(CiCLterm(h), kCIEfailureErr);
	// A record without the lock item.
	tCItypedData *list = nullptr;
	// A record that holds only the baud rate: the ownership check misses the lock, and CiCLinfo
	// already fails at the data bits.
	const tCIU32 baud = 9600;
	ASSERT_EQ(other->SetGSD(0), kCIEnoErr);
	ASSERT_EQ(other->AddTDP(&list, kCItdpU32, 0, "SerialBaud", &baud), kCIEnoErr);
	ASSERT_EQ(other->TDPtoDriver(list, 6, tCIU32(other->DynamicStatus().descCounter)),
	          kCIEnoErr);
	cZTVFG::FreeTDP(list);
	EXPECT_EQ(CiCLreadBytes(h, 1, &count, &byte), kCIEfailureErr);
	EXPECT_TRUE(logged("cZTVFGCL2::IsItOurs(ERR:): cannot get 'SerialOwnerLock'"));
	EXPECT_EQ(CiCLinfo(o, &info[0], &info[1], &info[2], &info[3]), kCIEfailureErr);
	EXPECT_TRUE(logged("cZTVFGCL2::CLinfo(ERR:): cannot get 'SerialDataBits'"));
}

TEST_F(OrvikSerial, ClosingTheBoardClosesItsPort)
{
	cTestOrvik *b = open(kNode, 1);
	ASSERT_NE(b, nullptr);
	ASSERT_EQ(CiCLinit(handle(b), 8, 0, 1, 12), kCIEnoErr);
	ASSERT_EQ(reg(kCON112) & kRxIntEnable, kRxIntEnable);
	// No CiCLterm comes first; closing the board has to release the claim and switch off the
	// interrupt by itself.
	close(b);
	EXPECT_TRUE(ownerRecord().empty());
	EXPECT_EQ(reg(kCON112) & kRxIntEnable, 0u);
}

TEST_F(OrvikSerial, NewFirmwareEndsTheClaimAndFreesTheSlot)
{
	tCIp h = openPort();
	tCIU8 byte = 0;
	tCIU32 count = 0;
	// The hook is called directly, with no firmware loaded. It must clear both the record and the
	// object's own token: with the token left, the read below would report a failure instead of
	// kCIEnotOpen.
	EXPECT_EQ(board(h)->AfterLoadFirmware(), kCIEnoErr);
	EXPECT_TRUE(ownerRecord().empty());
	EXPECT_EQ(CiCLreadBytes(h, 1, &count, &byte), kCIEnotOpen);
	EXPECT_EQ(CiCLterm(h), kCIEnotOpen);
	// A firmware load on a bystander leaves the owner's record alone.
	tCIp owner = openPort();
	cTestOrvik *bystander = open(kNode, 1);
	ASSERT_NE(bystander, nullptr);
	EXPECT_EQ(bystander->AfterLoadFirmware(), kCIEnoErr);
	EXPECT_FALSE(ownerRecord().empty());
	// Success proves that the owner's token still matches the record.
	EXPECT_EQ(CiCLterm(owner), kCIEnoErr);
}

// Runs `body` in a child process and answers its exit status (-1 on a crash).
template <typename tBody> int inChild(tBody body)
{
	const pid_t child = fork();
	if (child == 0)
		_exit(body());
	int status = -1;
	if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
		return -1;
	return WEXITSTATUS(status);
}

TEST_F(OrvikSerial, ASecondProcessWaitsForTheOwnerOrTakesAGoneOwnersPort)
{
	tCIp h = openPort();
	// The pipes fix the order of steps: the child reports that it was refused, the parent releases
	// the port, and only then does the child claim again.
	int toChild[2], toParent[2];
	ASSERT_EQ(pipe(toChild), 0);
	ASSERT_EQ(pipe(toParent), 0);
	const pid_t child = fork();
	ASSERT_GE(child, 0);
	if (child == 0) {
		tCIp mine = nullptr;
		// The child counts its failures and returns the count as its exit status, because test
		// failures recorded in the child never reach the parent. Status 100 stands for a board
		// that didn't open.
		int fails = 0;
		if (CiVFGopen(kNode, 1, &mine) != kCIEnoErr)
			_exit(100);
		// Parity and stop start at 9, a value the parent's settings don't have, so untouched
		// outputs are noticed.
		tCIU32 bits = 0, parity = 9, stop = 9, baud = 0;
		fails += CiCLinit(mine, 8, 0, 1, 1) != kCIEresourceBusy;
		fails += CiCLinfo(mine, &bits, &parity, &stop, &baud) != kCIEnoErr;
		fails += bits != 8 || parity != 0 || stop != 1 || baud != 115200;
		char go = 'g';
		fails += ::write(toParent[1], &go, 1) != 1;
		// Blocks until the parent has released the port; claiming earlier would only find it busy.
		fails += ::read(toChild[0], &go, 1) != 1;
		fails += CiCLinit(mine, 8, 0, 1, 1) != kCIEnoErr;
		fails += CiCLterm(mine) != kCIEnoErr;
		CiVFGclose(mine);
		_exit(fails);
	}
	char go = 0;
	ASSERT_EQ(::read(toParent[0], &go, 1), 1);
	// Has to precede the write to the pipe, which sends the child into its second claim.
	EXPECT_EQ(CiCLterm(h), kCIEnoErr);
	ASSERT_EQ(::write(toChild[1], &go, 1), 1);
	int status = -1;
	ASSERT_EQ(waitpid(child, &status, 0), child);
	ASSERT_TRUE(WIFEXITED(status));
	EXPECT_EQ(WEXITSTATUS(status), 0);
	for (int fd : {toChild[0], toChild[1], toParent[0], toParent[1]})
		::close(fd);

	// A process killed while it holds the port: the release of its open frees the port, and
	// the next claimant takes it at once, with no owner left to judge.
	ASSERT_EQ(pipe(toParent), 0);
	const pid_t victim = fork();
	ASSERT_GE(victim, 0);
	if (victim == 0) {
		tCIp mine = nullptr;
		// Reports 'y' only if both the open and the claim succeeded, so the kill below surely hits
		// an owner.
		char done = CiVFGopen(kNode, 1, &mine) == kCIEnoErr &&
		                    CiCLinit(mine, 8, 0, 1, 12) == kCIEnoErr
		                ? 'y'
		                : 'n';
		(void)!::write(toParent[1], &done, 1);
		// Stays alive holding the port until the signal arrives, so that no orderly close can run.
		for (;;)
			pause();
	}
	ASSERT_EQ(::read(toParent[0], &go, 1), 1);
	EXPECT_EQ(go, 'y');
	ASSERT_EQ(kill(victim, SIGKILL), 0);
	// Reaped before the record is read, so the process and its open files are gone by then.
	ASSERT_EQ(waitpid(victim, &status, 0), victim);
	for (int fd : {toParent[0], toParent[1]})
		::close(fd);
	EXPECT_TRUE(ownerRecord().empty());
	gOrvikPushed.clear();
	mark();
	EXPECT_EQ(CiCLinit(h, 8, 0, 1, 12), kCIEnoErr);
	// The record vanished with the process, so this is an ordinary claim and no takeover may be
	// logged.
	EXPECT_FALSE(loggedStart("cZTVFGCL2::CLsetOurs: owner "));
	EXPECT_EQ(ownerRecord()["SerialOwnerPid"], tCIU32(getpid()));
	EXPECT_EQ(CiCLterm(h), kCIEnoErr);
}

// A claimant of another PID namespace cannot tell the owner's id from a free one: a live owner
// keeps its port; once it is dead, a claimant of its namespace takes the port over.
TEST_F(OrvikSerial, AClaimantOfAnotherPidNamespaceLeavesALiveOwnerItsPort)
{
	// The braces hold the node, data bits, parity, stop bits and baud multiple, followed by three
	// numbers that only the race run sets. The answer is empty on success, starts with "skip"
	// where the test can't run, and otherwise describes the fault.
	const std::string fault = ZTserialClaimFromAnotherNamespace({kNode, 8, 0, 1, 12, 0, 0, 0});
	if (fault.starts_with("skip"))
		GTEST_SKIP() << fault;
	EXPECT_EQ(fault, "");
}

// An owner of another PID namespace, whose id tells a claimant here nothing: alive, it keeps its
// port; killed, the release of its open frees the port for a claimant here.
TEST_F(OrvikSerial, AnOwnerOfAnotherPidNamespaceKeepsItsPortUntilItDies)
{
	// The answer is read as in the test above: empty is success, and "skip" means this machine
	// can't run it.
	const std::string fault = ZTserialOwnerInAnotherNamespace({kNode, 8, 0, 1, 12, 0, 0, 0});
	if (fault.starts_with("skip"))
		GTEST_SKIP() << fault;
	EXPECT_EQ(fault, "");
}

// The owner is told beyond its id by its PID namespace and its start: only an owner surely
// gone loses the port, whatever process has its id now.
TEST_F(OrvikSerial, OnlyAnOwnerSurelyGoneLosesItsPort)
{
	struct stat st;
	ASSERT_EQ(stat("/proc/self/ns/pid", &st), 0);
	// The inode number of this entry identifies the PID namespace; the record holds it as 32 bits.
	const tCIU32 ourNs = tCIU32(st.st_ino), me = tCIU32(getpid());
	const uint64_t ourStart = startOf(getpid());
	const pid_t zombie = fork(); // exits at once and stays unreaped until the end
	if (zombie == 0)
		_exit(0);
	// Reaped at once below, so its id belongs to no process any more.
	const pid_t gone = fork();
	if (gone == 0)
		_exit(0);
	ASSERT_GT(zombie, 0);
	ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
	// WNOWAIT waits for the exit but leaves the process unreaped. Without this wait the child
	// might still be running when it is meant to be a zombie.
	ASSERT_TRUE(waitid(P_PID, id_t(zombie), nullptr, WEXITED | WNOWAIT) == 0);
	const uint64_t zombieStart = startOf(zombie);
	ASSERT_NE(zombieStart, 0u);

	// The port changes hands only when the namespace is ours and the id is free, belongs to a
	// zombie, or has a different start time. With ourStart + 1 the id is alive, but it can't be
	// the recorded owner. If the namespace differs or isn't recorded, a free id proves nothing and
	// the port stays.
	const struct {
		const char *owner;
		tCIU32 pid, pidNs;
		uint64_t start; // 0: the record names neither namespace nor start
		bool taken;
	} cases[] = {
	    {"alive: another object of this process", me, ourNs, ourStart, false},
	    {"a later process has the owner's id", me, ourNs, ourStart + 1, true},
	    {"the id is free", tCIU32(gone), ourNs, ourStart, true},
	    {"a zombie", tCIU32(zombie), ourNs, zombieStart, true},
	    {"another namespace's, its id free here", tCIU32(gone), ourNs + 1, ourStart, false},
	    {"told only by its id, which is free", tCIU32(gone), 0, 0, false},
	};
	// The peer stores the invented records, and the second object then tries to claim against
	// them.
	cTestOrvik *peer = open(kNode, 1);
	ASSERT_NE(peer, nullptr);
	tCIp h = handle(open(kNode, 1));
	for (const auto &c : cases) {
		SCOPED_TRACE(c.owner);
		ASSERT_EQ(peer->SetGSD(0), kCIEnoErr);
		const tCIU32 counter = tCIU32(peer->DynamicStatus().descCounter);
		// The 64-bit start time is stored as two words, the low one first.
		const tCIU32 start[2] = {tCIU32(c.start), tCIU32(c.start >> 32)};
		tCItypedData *list = nullptr;
		ASSERT_EQ(peer->AddTDP(&list, kCItdpU32, 0, "SerialOwnerLock", &counter), kCIEnoErr);
		ASSERT_EQ(peer->AddTDP(&list, kCItdpU32, 0, "SerialOwnerPid", &c.pid), kCIEnoErr);
		if (c.start) {
			ASSERT_EQ(peer->AddTDP(&list, kCItdpU32, 0, "SerialOwnerPidNs", &c.pidNs),
			          kCIEnoErr);
			ASSERT_EQ(peer->AddTDP(&list, kCItdpU32pair, 0, "SerialOwnerStart", start),
			          kCIEnoErr);
		}
		// Stored under the same counter that the record names as its lock, as a real claim would
		// be.
		ASSERT_EQ(peer->TDPtoDriver(list, 6, counter), kCIEnoErr);
		cZTVFG::FreeTDP(list);

		gOrvikPushed.clear();
		const tCIRC rc = CiCLinit(h, 8, 0, 1, 12);
		// Compared with `taken` in both directions: a takeover must be logged, and a refusal must
		// not claim one.
		EXPECT_EQ(logged("cZTVFGCL2::CLsetOurs: owner " + std::to_string(c.pid) +
		                 " is gone; we take the port over"),
		          c.taken);
		if (c.taken) {
			EXPECT_EQ(rc, kCIEnoErr);
			EXPECT_EQ(ownerRecord()["SerialOwnerPid"], me);
			EXPECT_EQ(CiCLterm(h), kCIEnoErr);
		} else {
			EXPECT_EQ(rc, kCIEresourceBusy);
			// The refused claim must leave the owner's record as it was.
			EXPECT_EQ(ownerRecord()["SerialOwnerLock"], counter);
			ASSERT_EQ(peer->SetGSD(0), kCIEnoErr);
			// An empty list clears slot 6, so the next case starts with a free port.
			ASSERT_EQ(peer->TDPtoDriver(nullptr, 6, 0), kCIEnoErr);
		}
	}
	// Reaped only now, since the zombie case needs it unreaped.
	ASSERT_EQ(waitpid(zombie, nullptr, 0), zombie);
}

// Three processes claim at once, 210 rounds; every third winner is killed holding the port,
// so the next round races for a dead owner's record.
TEST_F(OrvikSerial, RacingProcessesFindExactlyOneOwnerAlsoAfterTheOwnerDied)
{
	// An empty string means that no round found a fault.
	EXPECT_EQ(ZTserialRaceRun({kNode, 8, 0, 1, 12, 210, 3, 3}), "");
}

// A process killed inside CiCLinit leaves the port to the next claimant, wherever it died.
TEST_F(OrvikSerial, AnOwnerKilledInsideInitLeavesThePortToTheNextClaimant)
{
	for (const char *deathPoint :
	     {"CLsetOurs: entry", "CLsetOurs: we have lock", "emptying FIFO"}) {
		SCOPED_TRACE(deathPoint);
		EXPECT_EQ(ZTserialDieInsideInit({kNode, 8, 0, 1, 12, 0, 0, 0}, deathPoint), "");
	}
}

TEST_F(OrvikSerial, AStaleCounterIsRetriedAndTheRetriesAreBounded)
{
	cTestOrvik *b = open(kNode, 1);
	ASSERT_NE(b, nullptr);
	tCIp h = handle(b);
	// One failed store stands in for a counter that another writer has moved on; the second
	// attempt then succeeds.
	ASSERT_EQ(ZTSimInjectFault(kNode, "ZT_DESC_SET", EINVAL, 1), 0);
	gOrvikPushed.clear();
	EXPECT_EQ(CiCLinit(h, 8, 0, 1, 12), kCIEnoErr);
	EXPECT_TRUE(loggedStart("cZTVFGCL2::CLsetOurs: we retry after "));
	EXPECT_EQ(CiCLterm(h), kCIEnoErr);

	mark();
	// The -1 keeps the fault active until it is cleared, so every attempt fails.
	ASSERT_EQ(ZTSimInjectFault(kNode, "ZT_DESC_SET", EINVAL, -1), 0);
	EXPECT_EQ(CiCLinit(h, 8, 0, 1, 12), kCIEresourceBusy);
	ASSERT_EQ(ZTSimClearFaults(), 0);
	// Ten attempts are made before the claim gives up as busy. As claiming comes before the port
	// is set up, no register has been written by then.
	EXPECT_EQ(requests(ZT_DESC_SET).size(), 10u);
	EXPECT_TRUE(registerWrites().empty());
	EXPECT_TRUE(ownerRecord().empty());
}

TEST_F(OrvikSerial, WaitsOnTheTransmitterEndAfterTheirBound)
{
	tCIp h = openPort(1);
	tCIU8 bytes[3] = {'a', 'b', 'c'};
	// Eleven bit times at 9600 baud: 11,000,000,000 / 9600 = 1,145,833 ns.
	const uint64_t charNs = 11000000000ull / 9600; // the library's character time
	// With -1 the transmitter stays unready until the hold is set back to 0 further down.
	ASSERT_EQ(ZTSimOrvikUartHoldReady(kNode, -1), 0);
	uint64_t start = ZTclock::monotonicNs();
	gOrvikPushed.clear();
	EXPECT_EQ(CiCLwriteBytesToFIFO(h, 3, bytes), kCIEtimeoutErr);
	uint64_t spent = ZTclock::monotonicNs() - start;
	// The wait is ten character times in whole microseconds: 1,145,833 ns is cut to 1,145 us,
	// which makes at least 11,450,000 ns. The upper limit of eleven uncut character times leaves
	// room for one more polling step.
	EXPECT_GE(spent, 10 * (charNs / 1000) * 1000);
	EXPECT_LT(spent, 11 * charNs);
	EXPECT_TRUE(logged("cZTVFGCL2::CLwriteBytesToFIFO: timed out at byte 0 of 3"));
	EXPECT_EQ(CiCLwriteBytes(h, 3, bytes), kCIEtimeoutErr);
	// The outer call reports the inner failure and passes its code on.
	EXPECT_TRUE(loggedStart("cZTVFGCL2::CLwriteBytes(ERR:): CLwriteBytesToFIFO failed ("));

	ASSERT_EQ(ZTSimOrvikUartHoldReady(kNode, 0), 0);
	EXPECT_EQ(CiCLwriteBytes(h, 3, bytes), kCIEnoErr);
}

TEST_F(OrvikSerial, TheEndOfAWriteIsWaitedForAndBounded)
{
	tCIp h = openPort(1);
	tCIU8 byte = 'a';
	const uint64_t charNs = 11000000000ull / 9600;
	uint64_t start = ZTclock::monotonicNs();
	EXPECT_EQ(CiCLwriteBytes(h, 1, &byte), kCIEnoErr);
	uint64_t spent = ZTclock::monotonicNs() - start;
	// One character has to leave the port before the call returns; the 1000 ns allow for rounding
	// to whole microseconds.
	EXPECT_GE(spent, charNs - 1000);
	EXPECT_LT(spent, 3 * charNs);
	// A raw field write bypasses the claim: with no baud code the byte never leaves.
	const int baud = board(h)->FieldNdxFromStr("RS232_BAUD_RATE");
	ASSERT_GE(baud, 0);
	// The transmitter still accepts the byte, so unlike in the test before, it is the wait for the
	// end that runs out.
	ASSERT_EQ(CiFieldPoke(h, tCIU32(baud), 0), kCIEnoErr);
	gOrvikPushed.clear();
	start = ZTclock::monotonicNs();
	EXPECT_EQ(CiCLwriteBytes(h, 1, &byte), kCIEtimeoutErr);
	spent = ZTclock::monotonicNs() - start;
	// This wait is bounded at 100 character times, at least 100 * 1,145,000 = 114,500,000 ns.
	EXPECT_GE(spent, 100 * (charNs / 1000) * 1000);
	EXPECT_LT(spent, 102 * charNs);
	EXPECT_TRUE(logged("cZTVFGCL2::CLwriteBytes: timed out at end"));
	tCIU32 status = 7;
	EXPECT_EQ(CiCLgetOutputFIFOstatus(h, &status), kCIEnoErr);
	// Starts at 7 above; 0 here means the byte is still waiting to be sent.
	EXPECT_EQ(status, 0u);
	EXPECT_EQ(CiCLgetOutputFIFOstatus(h, nullptr), kCIEnullArg);
}

// The lines the trace callback received.
std::vector<std::string> gTraced;
int traceLine(const char *format, ...)
{
	// The longest piece is a short label and 2048 hex digits, so 8192 characters hold it whole.
	char text[8192];
	va_list args;
	va_start(args, format);
	std::vsnprintf(text, sizeof text, format, args);
	va_end(args);
	gTraced.emplace_back(text);
	return 0;
}

TEST_F(OrvikSerial, TracedBytesComeInLabelledPiecesOf1024)
{
	ASSERT_EQ(ZTSimCLCameraSetMode(kNode, "silent", 0), 0);
	// The highest rate, 96 * 9600 = 921600 baud, keeps the 3000 characters short in virtual time.
	tCIp h = openPort(96);
	ASSERT_EQ(CiSetDebugCL(h, traceLine), kCIEnoErr);
	// Drops anything traced before the write under test.
	gTraced.clear();
	std::vector<tCIU8> bytes(3000);
	// The value wraps every 256 bytes, so bytes 0, 1024 and 2048 are all 0.
	for (size_t k = 0; k < bytes.size(); ++k)
		bytes[k] = tCIU8(k);
	EXPECT_EQ(CiCLwriteBytesToFIFO(h, 3000, bytes.data()), kCIEnoErr);
	std::vector<std::string> pieces;
	for (const std::string &line : gTraced)
		if (line.starts_with("CiCLstr: i/o("))
			pieces.push_back(line);
	ASSERT_EQ(pieces.size(), 3u);
	// 3000 bytes split into 1024 + 1024 + 952.
	const size_t sizes[3] = {1024, 1024, 952};
	for (int k = 0; k < 3; ++k) {
		char head[64];
		std::snprintf(head, sizeof head, "CiCLstr: i/o(%d) --%d--wr: ", 8, k);
		EXPECT_TRUE(pieces[k].starts_with(head)) << pieces[k].substr(0, 40);
		// Each byte is printed as two hex digits with nothing between them, so a full piece has
		// 2048 after its label.
		EXPECT_EQ(pieces[k].size(), std::strlen(head) + 2 * sizes[k]);
	}
	EXPECT_TRUE(pieces[1].starts_with("CiCLstr: i/o(8) --1--wr: 0001")); // byte 1024 = 0
	// Takes the callback out again, so later serial traffic no longer adds to gTraced.
	ASSERT_EQ(CiSetDebugCL(h, nullptr), kCIEnoErr);
}

TEST_F(OrvikSerial, TheDrainStopsAfterOneRingAndAFailedDrainClosesThePort)
{
	cTestOrvik *b = open(kNode, 1);
	ASSERT_NE(b, nullptr);
	tCIp h = handle(b);
	ASSERT_EQ(ZTSimOrvikCameraSelfPowered(kNode, 1), 0);
	// The camera keeps sending, so the ring might never be found empty, and the drain during
	// opening has to end by its own limit.
	ASSERT_EQ(ZTSimCLCameraSetMode(kNode, "streaming", 8), 0);
	gOrvikPushed.clear();
	EXPECT_EQ(CiCLinit(h, 8, 0, 1, 12), kCIEnoErr);
	const auto reads =
	    std::count_if(gOrvikPushed.begin(), gOrvikPushed.end(), [](const auto &s) {
		    return s.starts_with("cZTVFGCL2::CLinit: read 4 bytes");
	    });
	// The drain reads 4 bytes at a time and stops after one ring's worth, that is serialRingSize /
	// 4 reads.
	EXPECT_EQ(uint32_t(reads), b->StaticStatus().serialRingSize / 4);
	// The line shows the rate and its code: a multiple of 12 gives 115200 and code 16.
	EXPECT_TRUE(loggedStart("cZTVFGCL2::CLinit(8): port open w/8 bits, 0 parity, 1 stop, "
	                        "115200/16 baud"));
	EXPECT_EQ(CiCLterm(h), kCIEnoErr);

	ASSERT_EQ(ZTSimCLCameraSetMode(kNode, "silent", 0), 0);
	// With the camera silent, these three bytes give the drain something to read, and that read
	// meets the injected error.
	const uint8_t waiting[3] = {1, 2, 3};
	ASSERT_EQ(ZTSimSerialPush(kNode, waiting, 3), 0);
	ASSERT_EQ(ZTSimInjectFault(kNode, "ZT_SERIAL_DATA_GET", EIO, 1), 0);
	EXPECT_EQ(CiCLinit(h, 8, 0, 1, 12), EIO);
	// The claim was already stored when the drain failed, so it has to be undone, or the next
	// opening would find the port busy.
	EXPECT_TRUE(ownerRecord().empty());
	EXPECT_EQ(CiCLinit(h, 8, 0, 1, 12), kCIEnoErr);
}

TEST_F(OrvikSerial, TheReceiveSignalAndABystandersDisable)
{
	tCIp h = openPort();
	cTestOrvik *other = open(kNode, 1);
	// Access 0 makes this object a reader; the other two were opened with access 1 and may write
	// registers.
	cTestOrvik *reader = open(kNode, 0);
	ASSERT_TRUE(other && reader);
	tPrivateSignalHandle s{};
	s.signal = 2;
	// A bystander's disable leaves the owner's receive interrupt on.
	EXPECT_EQ(other->SetSignalEnabled(&s, 0), kCIEnoErr);
	EXPECT_EQ(reg(kCON112) & kRxIntEnable, kRxIntEnable);
	// The signal is filled in for the caller even though the register was left alone.
	EXPECT_EQ(s.driverSignal, 2u);
	// A reader changes no register.
	gOrvikPushed.clear();
	mark();
	EXPECT_EQ(reader->SetSignalEnabled(&s, 1), kCIEnoErr);
	EXPECT_TRUE(registerWrites().empty());
	EXPECT_TRUE(logged("cZTVFGCL2::SetSignalEnabled(WARN:): no write permission. int masks "
	                   "unmodified."));
	// The owner's disable and, with the port free, anyone's.
	EXPECT_EQ(board(h)->SetSignalEnabled(&s, 0), kCIEnoErr);
	EXPECT_EQ(reg(kCON112) & kRxIntEnable, 0u);
	// Only a disable is held back for a bystander: this enable takes effect while the first object
	// still owns the port.
	EXPECT_EQ(other->SetSignalEnabled(&s, 1), kCIEnoErr);
	EXPECT_EQ(reg(kCON112) & kRxIntEnable, kRxIntEnable);
	EXPECT_EQ(reg(490) & 0x100u, 0x100u);
	EXPECT_EQ(CiCLterm(h), kCIEnoErr);
	// The port is free now, so the same disable that was ignored at the start does switch the
	// interrupt off.
	EXPECT_EQ(other->SetSignalEnabled(&s, 0), kCIEnoErr);
	EXPECT_EQ(reg(kCON112) & kRxIntEnable, 0u);
	// Signals that are not the serial port's.
	const struct {
		// The right signal on link 1 is out of range, while an unrelated signal number is not
		// supported.
		uint32_t signal, link;
		tCIRC rc;
	} rows[] = {{2, 1, kCIErangeErr}, {77, 0, kCIEnotSupported}};
	for (const auto &r : rows) {
		tPrivateSignalHandle t{};
		t.signal = r.signal;
		t.link = r.link;
		// The qualified call runs cZTVFGCL2's own version, so no override in a derived class can
		// handle the signal first.
		EXPECT_EQ(other->cZTVFGCL2::SetSignalEnabled(&t, 1), r.rc);
	}
	EXPECT_EQ(other->cZTVFGCL2::SetSignalEnabled(nullptr, 1), kCIEnullArg);
}

} // namespace
