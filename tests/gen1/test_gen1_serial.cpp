// The first-generation Camera Link serial port on simulated boards: opening and its register
// writes, a camera's reply, loopback, the receive ring, ownership across objects and processes,
// the Tessel mailbox claim, bounded waits and the serial trace.
#include "ZTgen1Fixture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <fstream>
#include <sstream>

#include "ZTciIface.h"
#include "base/ZTclock.h"
#include "board/gen1/ZTciLibTessel.h"
#include "support/ZTserialRace.h"

namespace
{

constexpr unsigned kPilar = 0;                 // node and device index of the default set
constexpr unsigned kTesselA = 2, kTesselB = 3; // the Tessel pair
constexpr tCIU32 kClaimA = 0x05000000u, kClaimB = 0x07000000u;

class SerialPort : public cGen1Test
{
protected:
	void SetUp() override
	{
		cGen1Test::SetUp();
		ASSERT_EQ(ZTSimUseVirtualTime(1), 0);
	}

	// Opens the node's port at 9600 baud, 8 bits, no parity, one stop bit.
	tCIp openPort(unsigned node)
	{
		tCIp h = open(node);
		EXPECT_NE(h, nullptr);
		if (h) {
			EXPECT_EQ(CiCLinit(h, 8, 0, 0, 1), kCIEnoErr);
		}
		return h;
	}
	std::vector<std::string> writes(unsigned node)
	{
		std::vector<std::string> out;
		for (const std::string &line : ZTgen1Trace(node))
			if (line.starts_with("W("))
				out.push_back(line);
		return out;
	}
	// The conditional writes the node received, as their nine words.
	std::vector<std::vector<uint32_t>> matches(unsigned node)
	{
		std::vector<std::vector<uint32_t>> out;
		for (const tZTsimRequestEntry &e : ZTsimRequestsOf(ZT_REGISTER_WRITE_IF_MATCH)) {
			if (e.node != node)
				continue;
			std::vector<uint32_t> words(9);
			std::memcpy(words.data(), e.in, 36);
			out.push_back(words);
		}
		return out;
	}
	uint32_t mailbox(unsigned node) { return peek(node, 19) & 0xFF000000u; }
	cZTVFGTessel *tessel(tCIp h) { return dynamic_cast<cZTVFGTessel *>(board(h)); }
	// Reads what the ring holds, advancing virtual time one character time at a time until
	// `want` bytes came or 200 character times passed.
	std::string readFor(tCIp h, size_t want)
	{
		std::string got;
		for (int k = 0; k < 200 && got.size() < want; ++k) {
			tCIU8 bytes[64];
			tCIU32 count = 0;
			EXPECT_EQ(CiCLreadBytes(h, sizeof bytes, &count, bytes), kCIEnoErr);
			got.append(reinterpret_cast<char *>(bytes), count);
			ZTSimAdvanceTime(1145000);
		}
		return got;
	}
	static tCIRC send(tCIp h, const std::string &text)
	{
		return CiCLwriteBytes(h, tCIU32(text.size()),
		                      reinterpret_cast<tCIU8 *>(const_cast<char *>(text.data())));
	}
};

// A setting the UART cannot take is refused where it would first be written, inside the claim,
// which the refusal gives back.
TEST_F(SerialPort, OpeningProgramsTheUartOrRefusesBadSettingsAndFreesThePort)
{
	const struct {
		tCIU32 bits, parity, stop, multiple;
		int line, divisor; // -1: refused (a divisor of 0: the line control was)
	} rows[] = {
	    {8, 0, 0, 1, 0x03, 48}, {7, 1, 0, 2, 0x0A, 24}, {6, 2, 1, 4, 0x1D, 12},
	    {5, 0, 2, 12, 0x04, 4}, {5, 1, 0, 6, 0x08, 8},  {8, 2, 1, 24, 0x1F, 2},
	    {8, 0, 0, 48, 0x03, 1}, {8, 0, 2, 1, -1, 0},    {5, 0, 1, 1, -1, 0},
	    {9, 0, 0, 1, -1, 0},    {4, 0, 0, 1, -1, 0},    {8, 3, 0, 1, -1, 0},
	    {8, 0, 3, 1, -1, 0},    {8, 0, 0, 3, -1, 0},    {8, 0, 0, 96, -1, 0},
	    {8, 0, 0, 0, -1, 0},
	};
	tCIp h = open(kPilar);
	ASSERT_NE(h, nullptr);
	for (const auto &r : rows) {
		SCOPED_TRACE(testing::Message()
		             << r.bits << " " << r.parity << " " << r.stop << " " << r.multiple);
		ZTSimRequestLogClear();
		const tCIRC rc = CiCLinit(h, r.bits, r.parity, r.stop, r.multiple);
		if (r.line < 0) {
			EXPECT_EQ(rc, kCIEinvalidArg);
			EXPECT_TRUE(slotEmpty(kPilar, 6));
			std::vector<std::string> before = {"W(0,0x4000,0x4000)", "W(55,0x0,0xFF)"};
			if (r.bits == 8 && r.parity == 0 && r.stop == 0)
				before.push_back("W(59,0x83,0xFF)"); // only the divisor is refused
			before.push_back("W(4,0x0,0x10)");           // the release
			EXPECT_EQ(writes(kPilar), before);
			continue;
		}
		ASSERT_EQ(rc, kCIEnoErr);
		char lcr[32], lcrOpen[32], div[32];
		std::snprintf(lcrOpen, sizeof lcrOpen, "W(59,0x%X,0xFF)", r.line | 0x80);
		std::snprintf(div, sizeof div, "W(54,0x%X,0xFF)", r.divisor);
		std::snprintf(lcr, sizeof lcr, "W(59,0x%X,0x80)", r.line);
		EXPECT_EQ(writes(kPilar),
		          (std::vector<std::string>{"W(0,0x4000,0x4000)", "W(55,0x0,0xFF)", lcrOpen,
		                                    "W(56,0x0,0xFF)", div, lcr, "W(58,0xF,0xFF)",
		                                    "W(58,0xF,0xFF)", "W(60,0x0,0xFF)",
		                                    "W(55,0x1,0xFF)", "W(4,0xFFFFFFFF,0x110)"}));
		tCIU32 bits = 0, parity = 9, stop = 9, baud = 0;
		EXPECT_EQ(CiCLinfo(h, &bits, &parity, &stop, &baud), kCIEnoErr);
		EXPECT_EQ(std::vector<tCIU32>({bits, parity, stop, baud}),
		          std::vector<tCIU32>({r.bits, r.parity, r.stop, 9600 * r.multiple}));
		EXPECT_EQ(CiCLinit(h, r.bits, r.parity, r.stop, r.multiple), kCIEresourceBusy);
		EXPECT_EQ(CiCLterm(h), kCIEnoErr);
		EXPECT_TRUE(slotEmpty(kPilar, 6));
	}
}

// The claim comes before the settings: a port another object owns is busy for any of them,
// and nothing reaches the UART.
TEST_F(SerialPort, AnOwnedPortIsBusyWhateverTheSettings)
{
	tCIp owner = openPort(kPilar);
	tCIp other = open(kPilar);
	ASSERT_NE(other, nullptr);
	const struct {
		tCIU32 bits, parity, stop, multiple;
	} rows[] = {{8, 0, 0, 1}, {9, 0, 0, 1}, {8, 3, 0, 1}, {8, 0, 2, 1}, {8, 0, 0, 3}};
	for (const auto &r : rows) {
		SCOPED_TRACE(testing::Message()
		             << r.bits << " " << r.parity << " " << r.stop << " " << r.multiple);
		ZTSimRequestLogClear();
		EXPECT_EQ(CiCLinit(other, r.bits, r.parity, r.stop, r.multiple), kCIEresourceBusy);
		EXPECT_EQ(writes(kPilar), std::vector<std::string>{});
	}
	tCIU32 info[4];
	EXPECT_EQ(CiCLinfo(other, &info[0], &info[1], &info[2], &info[3]), kCIEnoErr);
	EXPECT_EQ(info[3], 9600u) << "the owner's settings stand";
	EXPECT_EQ(CiCLterm(owner), kCIEnoErr);
	EXPECT_EQ(CiCLinit(other, 9, 0, 0, 1), kCIEinvalidArg) << "free again: the settings count";
	EXPECT_TRUE(slotEmpty(kPilar, 6));
}

TEST_F(SerialPort, ACommandGetsTheCamerasReplyAndLoopbackEchoesThroughTheRing)
{
	const std::string command = "GAIN?\r", reply = "GAIN=12\r";
	ASSERT_EQ(ZTSimCLCameraAddReply(kPilar, reinterpret_cast<const uint8_t *>(command.data()),
	                                uint32_t(command.size()),
	                                reinterpret_cast<const uint8_t *>(reply.data()),
	                                uint32_t(reply.size())),
	          0);
	tCIp h = openPort(kPilar);
	ASSERT_EQ(send(h, command), kCIEnoErr);
	EXPECT_EQ(readFor(h, reply.size()), reply);
	uint8_t heard[64];
	uint32_t count = 0;
	ASSERT_EQ(ZTSimCLCameraHeard(kPilar, heard, sizeof heard, &count), 0);
	EXPECT_EQ(std::string(reinterpret_cast<char *>(heard), count), command);

	// In loopback the camera hears nothing more and the bytes come back through the ring.
	ASSERT_EQ(CiCLloopback(h, 1), kCIEnoErr);
	EXPECT_EQ(peek(kPilar, 60), 0x10u);
	ASSERT_EQ(send(h, "ping"), kCIEnoErr);
	EXPECT_EQ(readFor(h, 4), "ping");
	ASSERT_EQ(ZTSimCLCameraHeard(kPilar, heard, sizeof heard, &count), 0);
	EXPECT_EQ(count, command.size());
	ASSERT_EQ(CiCLloopback(h, 0), kCIEnoErr);

	// An echoing camera; one at another speed hears nothing.
	ASSERT_EQ(ZTSimCLCameraSetMode(kPilar, "echo", 0), 0);
	ASSERT_EQ(send(h, "xy"), kCIEnoErr);
	EXPECT_EQ(readFor(h, 2), "xy");
	ASSERT_EQ(ZTSimCLCameraSetBaud(kPilar, 19200), 0);
	ASSERT_EQ(send(h, "z"), kCIEnoErr);
	EXPECT_EQ(readFor(h, 1), "");
}

TEST_F(SerialPort, TheRingCountWrapsAroundItsEnd)
{
	tCIp h = openPort(kPilar);
	std::vector<uint8_t> bytes(4090, 0x55);
	ASSERT_EQ(ZTSimSerialPush(kPilar, bytes.data(), uint32_t(bytes.size())), 0);
	tCIU32 count = 0;
	ASSERT_EQ(CiCLreadBytes(h, 4096, &count, bytes.data()), kCIEnoErr);
	ASSERT_EQ(count, 4090u);
	ASSERT_EQ(ZTSimSerialPush(kPilar, bytes.data(), 11), 0);
	ASSERT_EQ(CiCLgetBytesAvail(h, &count), kCIEnoErr);
	EXPECT_EQ(board(h)->DynamicStatus().serialWrite, 5u);
	EXPECT_EQ(board(h)->DynamicStatus().serialRead, 4090u);
	EXPECT_EQ(count, 11u);
	EXPECT_EQ(CiCLgetBytesAvail(h, nullptr), kCIEnullArg);
}

TEST_F(SerialPort, OwnershipHoldsAcrossObjectsAndIsCheckedBeforeEveryAccess)
{
	tCIp other = open(kPilar);
	ASSERT_NE(other, nullptr);
	tCIU8 byte = 0;
	tCIU32 count = 0;
	// No port: reads, writes and loopback are refused, the ring count is anyone's.
	EXPECT_EQ(CiCLreadBytes(other, 1, &count, &byte), kCIEnotOpen);
	EXPECT_EQ(CiCLwriteBytesToFIFO(other, 1, &byte), kCIEnotOpen);
	EXPECT_EQ(CiCLloopback(other, 1), kCIEnotOpen);
	EXPECT_EQ(CiCLterm(other), kCIEnotOpen);
	EXPECT_EQ(CiCLgetBytesAvail(other, &count), kCIEnoErr);
	tCIU32 info[4];
	EXPECT_EQ(CiCLinfo(other, &info[0], &info[1], &info[2], &info[3]), kCIEnotOpen);

	tCIp h = openPort(kPilar);
	EXPECT_EQ(CiCLinit(other, 8, 0, 0, 1), kCIEresourceBusy);
	EXPECT_EQ(CiCLinfo(other, &info[0], &info[1], &info[2], &info[3]), kCIEnoErr);
	EXPECT_EQ(info[3], 9600u);
	EXPECT_EQ(CiCLreadBytes(other, 1, &count, &byte), kCIEnotOpen);
	EXPECT_EQ(CiCLwriteBytesToFIFO(h, 0, &byte), kCIEnoErr);

	// Someone replaces the owner record: the owner learns it at its next access.
	cZTVFG *foreign = board(other);
	ASSERT_EQ(foreign->SetGSD(0), kCIEnoErr);
	tCItypedData *list = nullptr;
	const tCIU32 lock = 4242;
	ASSERT_EQ(foreign->AddTDP(&list, kCItdpU32, 0, "SerialOwnerLock", &lock), kCIEnoErr);
	ASSERT_EQ(foreign->TDPtoDriver(list, 6, tCIU32(foreign->DynamicStatus().descCounter)),
	          kCIEnoErr);
	cZTVFG::FreeTDP(list);
	gGen1Logged.clear();
	EXPECT_EQ(CiCLwriteBytesToFIFO(h, 1, &byte), kCIEfailureErr);
	EXPECT_TRUE(ZTgen1LoggedStart("cZTVFGCL1::IsItOurs(ERR:): we have "));
	EXPECT_TRUE(std::any_of(gGen1Logged.begin(), gGen1Logged.end(), [](const std::string &s) {
		return s.ends_with(" lock, driver has 4242");
	}));
	EXPECT_EQ(CiCLterm(h), kCIEfailureErr);
}

TEST_F(SerialPort, ASecondProcessWaitsForTheOwnersRelease)
{
	tCIp h = openPort(kPilar);
	int toChild[2], toParent[2];
	ASSERT_EQ(pipe(toChild), 0);
	ASSERT_EQ(pipe(toParent), 0);
	const pid_t child = fork();
	ASSERT_GE(child, 0);
	if (child == 0) {
		tCIp mine = nullptr;
		int fails = 0;
		if (CiVFGopen(kPilar, 1, &mine) != kCIEnoErr)
			_exit(100);
		tCIU32 bits = 0, parity = 9, stop = 9, baud = 0;
		fails += CiCLinit(mine, 7, 1, 0, 2) != kCIEresourceBusy;
		fails += CiCLinfo(mine, &bits, &parity, &stop, &baud) != kCIEnoErr;
		fails += bits != 8 || parity != 0 || stop != 0 || baud != 9600;
		char go = 'g';
		fails += ::write(toParent[1], &go, 1) != 1;
		fails += ::read(toChild[0], &go, 1) != 1;
		fails += CiCLinit(mine, 7, 1, 0, 2) != kCIEnoErr;
		fails += CiCLterm(mine) != kCIEnoErr;
		CiVFGclose(mine);
		_exit(fails);
	}
	char go = 0;
	ASSERT_EQ(::read(toParent[0], &go, 1), 1);
	EXPECT_EQ(CiCLterm(h), kCIEnoErr);
	ASSERT_EQ(::write(toChild[1], &go, 1), 1);
	int status = -1;
	ASSERT_EQ(waitpid(child, &status, 0), child);
	ASSERT_TRUE(WIFEXITED(status));
	EXPECT_EQ(WEXITSTATUS(status), 0);
	for (int fd : {toChild[0], toChild[1], toParent[0], toParent[1]})
		close(fd);
}

TEST_F(SerialPort, AnOwnerWhoseProcessIsGoneLosesThePort)
{
	const pid_t child = fork();
	ASSERT_GE(child, 0);
	if (child == 0) {
		tCIp mine = nullptr;
		// Dies holding the port.
		_exit(CiVFGopen(kPilar, 1, &mine) == kCIEnoErr &&
		              CiCLinit(mine, 8, 0, 0, 1) == kCIEnoErr
		          ? 0
		          : 1);
	}
	int status = -1;
	ASSERT_EQ(waitpid(child, &status, 0), child);
	ASSERT_EQ(WEXITSTATUS(status), 0);
	ASSERT_FALSE(slotEmpty(kPilar, 6));
	// The release of its open frees the port: the next claimant finds no owner to judge.
	gGen1Logged.clear();
	tCIp h = openPort(kPilar);
	EXPECT_FALSE(ZTgen1LoggedStart("cZTVFGCL1::CLsetOurs: owner "));
	EXPECT_EQ(CiCLterm(h), kCIEnoErr);
}

// A claimant of another PID namespace cannot tell the owner's id from a free one: a live owner
// keeps its port, and the Tessel's its mailbox claim; once it is dead, a claimant of its
// namespace takes the port over.
TEST_F(SerialPort, AClaimantOfAnotherPidNamespaceLeavesALiveOwnerItsPort)
{
	for (unsigned node : {kPilar, kTesselA}) {
		SCOPED_TRACE(node);
		const std::string fault =
		    ZTserialClaimFromAnotherNamespace({node, 8, 0, 0, 1, 0, 0, 0});
		if (fault.starts_with("skip"))
			GTEST_SKIP() << fault;
		EXPECT_EQ(fault, "");
	}
}

// An owner of another PID namespace, whose id tells a claimant here nothing: alive, it keeps its
// port, and the Tessel's its mailbox claim; killed, the release of its open frees the port for a
// claimant here.
TEST_F(SerialPort, AnOwnerOfAnotherPidNamespaceKeepsItsPortUntilItDies)
{
	for (unsigned node : {kPilar, kTesselA}) {
		SCOPED_TRACE(node);
		const std::string fault =
		    ZTserialOwnerInAnotherNamespace({node, 8, 0, 0, 1, 0, 0, 0});
		if (fault.starts_with("skip"))
			GTEST_SKIP() << fault;
		EXPECT_EQ(fault, "");
	}
}

// Three processes claim at once, 210 rounds; every third winner is killed holding the port,
// so the next round races for a dead owner's record.
TEST_F(SerialPort, RacingProcessesFindExactlyOneOwnerAlsoAfterTheOwnerDied)
{
	EXPECT_EQ(ZTserialRaceRun({kPilar, 8, 0, 0, 1, 210, 3, 3}), "");
}

// A process killed inside CiCLinit leaves the port to the next claimant, wherever it died.
TEST_F(SerialPort, AnOwnerKilledInsideInitLeavesThePortToTheNextClaimant)
{
	const struct {
		unsigned node;
		const char *deathPoint;
	} cases[] = {
	    {kPilar, "CLsetOurs: entry"},
	    {kPilar, "CLsetOurs: we have lock"},
	    {kTesselA, "DoClaimUART: we own the UART_MUTEX"},
	    {kTesselA, "CLsetOurs: we have lock"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.deathPoint);
		EXPECT_EQ(ZTserialDieInsideInit({c.node, 8, 0, 0, 1, 0, 0, 0}, c.deathPoint), "");
	}
}

TEST_F(SerialPort, AStaleStoreRetriesAndTheRetriesAreBounded)
{
	tCIp h = open(kPilar);
	ASSERT_NE(h, nullptr);
	ASSERT_EQ(ZTSimInjectFault(kPilar, "ZT_DESC_SET", EINVAL, 1), 0);
	EXPECT_EQ(CiCLinit(h, 8, 0, 0, 1), kCIEnoErr);
	EXPECT_TRUE(ZTgen1LoggedStart("cZTVFGCL1::CLsetOurs: we retry after "));
	EXPECT_EQ(CiCLterm(h), kCIEnoErr);

	ZTSimRequestLogClear();
	ASSERT_EQ(ZTSimInjectFault(kPilar, "ZT_DESC_SET", EINVAL, -1), 0);
	EXPECT_EQ(CiCLinit(h, 8, 0, 0, 1), kCIEresourceBusy);
	ASSERT_EQ(ZTSimClearFaults(), 0);
	EXPECT_EQ(ZTsimRequestsOf(ZT_DESC_SET).size(), 10u);
	EXPECT_TRUE(slotEmpty(kPilar, 6));
	EXPECT_EQ(writes(kPilar), std::vector<std::string>{});
}

// Another object that stores into slot 6 and empties it again while a claim takes the
// mailbox, between the claim's read of the slot and its store.
cZTVFG *gForeign = nullptr;
int storeOnMailboxClaim(const char *format, ...)
{
	if (gForeign && std::strstr(format, "DoClaimUART: entry")) {
		cZTVFG *foreign = gForeign;
		gForeign = nullptr;
		tCItypedData *list = nullptr;
		const tCIU32 lock = 1;
		EXPECT_EQ(foreign->SetGSD(0), kCIEnoErr);
		EXPECT_EQ(foreign->AddTDP(&list, kCItdpU32, 0, "SerialOwnerLock", &lock),
		          kCIEnoErr);
		EXPECT_EQ(
		    foreign->TDPtoDriver(list, 6, tCIU32(foreign->DynamicStatus().descCounter)),
		    kCIEnoErr);
		EXPECT_EQ(foreign->TDPtoDriver(nullptr, 6, 0), kCIEnoErr);
		cZTVFG::FreeTDP(list);
	}
	return 0;
}

TEST_F(SerialPort, AForeignStoreBetweenReadAndStoreCostsOneRound)
{
	tCIp h = open(kTesselA), other = open(kTesselA);
	ASSERT_TRUE(h && other);
	gForeign = board(other);
	ASSERT_EQ(cZTVFG::SetDebug(h, -1, storeOnMailboxClaim), kCIEnoErr);
	const tCIRC rc = CiCLinit(h, 8, 0, 0, 1);
	cZTVFG::SetDebug(h, -1, nullptr);
	EXPECT_EQ(rc, kCIEnoErr);
	EXPECT_EQ(gForeign, nullptr);
	EXPECT_TRUE(ZTgen1LoggedStart("cZTVFGCL1::CLsetOurs: we retry after "));
	EXPECT_TRUE(ZTgen1Logged("cZTVFGTessel::DoClaimUART: already claimed"));
	EXPECT_EQ(CiCLterm(h), kCIEnoErr);
	EXPECT_EQ(mailbox(kTesselA), 0u);
}

TEST_F(SerialPort, TesselClaimsTheBoardsUartThroughTheMailbox)
{
	tCIp b = open(kTesselB);
	tCIp a = open(kTesselA);
	ASSERT_TRUE(a && b);
	ASSERT_EQ(CiCLinit(b, 8, 0, 0, 1), kCIEnoErr);
	EXPECT_EQ(matches(kTesselB),
	          (std::vector<std::vector<uint32_t>>{{19, kClaimB, 0xFF000000u, 0, 0x01000000u,
	                                               kClaimB, 0xFF000000u, 0, 0xFF000000u}}));
	EXPECT_EQ(mailbox(kTesselA), kClaimB);
	EXPECT_EQ(peek(kTesselB, 11) & 0x80000000u, 0x80000000u);
	// The other frame grabber finds its own slot free but the board's UART taken.
	EXPECT_EQ(CiCLinit(a, 8, 0, 0, 1), kCIEresourceBusy);
	EXPECT_TRUE(slotEmpty(kTesselA, 6));
	EXPECT_EQ(mailbox(kTesselA), kClaimB);
	// A second claim on one object sends nothing.
	ZTSimRequestLogClear();
	EXPECT_EQ(tessel(b)->DoClaimUART(), kCIEnoErr);
	EXPECT_TRUE(matches(kTesselB).empty());

	EXPECT_EQ(CiCLterm(b), kCIEnoErr);
	EXPECT_EQ(matches(kTesselB), (std::vector<std::vector<uint32_t>>{
	                                 {19, 0, 0xFF000000u, kClaimB, 0xFF000000u, 0, 0, 0, 0}}));
	EXPECT_EQ(mailbox(kTesselA), 0u);
	EXPECT_EQ(CiCLinit(a, 8, 0, 0, 1), kCIEnoErr);
	EXPECT_EQ(mailbox(kTesselB), kClaimA);
}

TEST_F(SerialPort, TesselRepliesReachTheRingOfTheLastClaimant)
{
	ASSERT_EQ(ZTSimCLCameraSetMode(kTesselA, "echo", 0), 0);
	tCIp a = openPort(kTesselA);
	ASSERT_EQ(send(a, "hi"), kCIEnoErr);
	EXPECT_EQ(readFor(a, 2), "hi");
	ASSERT_EQ(CiCLterm(a), kCIEnoErr);
	// UART_MASTER stays set on the first frame grabber; the one set last receives.
	tCIp b = openPort(kTesselB);
	ASSERT_EQ(send(b, "yo"), kCIEnoErr);
	EXPECT_EQ(readFor(b, 2), "yo");
	tCIU32 count = 7;
	EXPECT_EQ(CiCLgetBytesAvail(a, &count), kCIEnoErr);
	EXPECT_EQ(count, 0u);
}

TEST_F(SerialPort, ATesselReleaseLeavesAClaimThatIsNotItsOwn)
{
	tCIp a = open(kTesselA);
	ASSERT_NE(a, nullptr);
	struct {
		int error;        // of the release's conditional write, 0 none
		uint32_t foreign; // the mailbox meanwhile, 0 unchanged
		uint32_t after;   // the mailbox after the release
		tCIRC answer;
	} rows[] = {
	    {0, kClaimB, kClaimB, kCIEresourceBusy}, // refused: the other claim stays
	    {ENOTTY, 0, 0, ENOTTY},                  // failed otherwise: our own bits are cleared
	    {ENOTTY, kClaimB, kClaimB, ENOTTY},      // but never another frame grabber's
	};
	for (const auto &r : rows) {
		SCOPED_TRACE(r.error);
		ASSERT_EQ(tessel(a)->DoClaimUART(), kCIEnoErr);
		ASSERT_EQ(mailbox(kTesselA), kClaimA);
		if (r.foreign)
			poke(kTesselB, 19, r.foreign, 0xFF000000u);
		if (r.error) {
			ASSERT_EQ(
			    ZTSimInjectFault(kTesselA, "ZT_REGISTER_WRITE_IF_MATCH", r.error, 1),
			    0);
		}
		ZTSimRequestLogClear();
		EXPECT_EQ(tessel(a)->DoUnclaimUART(), r.answer);
		EXPECT_EQ(mailbox(kTesselA), r.after);
		if (r.after) {
			EXPECT_EQ(writes(kTesselA), std::vector<std::string>{});
		}
		poke(kTesselA, 19, 0, 0xFF000000u);
	}
	// A driver without the conditional write: the claim fails with it and nothing is kept.
	ASSERT_EQ(ZTSimInjectFault(kTesselA, "ZT_REGISTER_WRITE_IF_MATCH", ENOTTY, -1), 0);
	EXPECT_EQ(CiCLinit(a, 8, 0, 0, 1), ENOTTY);
	EXPECT_TRUE(slotEmpty(kTesselA, 6));
}

// The winner of a race: it claims the port while the loser's store is refused as stale.
tCIp gWinner = nullptr;
int claimOnRetry(const char *format, ...)
{
	// The trace hands over the text as the format's one argument.
	va_list args;
	va_start(args, format);
	const char *text = va_arg(args, const char *);
	va_end(args);
	if (gWinner && std::strstr(text, "we retry after")) {
		EXPECT_EQ(CiCLinit(gWinner, 8, 0, 0, 1), kCIEnoErr);
		gWinner = nullptr;
	}
	return 0;
}

TEST_F(SerialPort, ALosingClaimOnTheSameFrameGrabberCannotFreeTheWinnersMailbox)
{
	tCIp winner = open(kTesselA), loser = open(kTesselA);
	ASSERT_TRUE(winner && loser);
	// The loser takes the mailbox, its store comes too late, and the winner holds the port.
	ASSERT_EQ(CiSetDebugCL(loser, claimOnRetry), kCIEnoErr);
	gWinner = winner;
	ASSERT_EQ(ZTSimInjectFault(kTesselA, "ZT_DESC_SET", EINVAL, 1), 0);
	EXPECT_EQ(CiCLinit(loser, 8, 0, 0, 1), kCIEresourceBusy);
	EXPECT_EQ(gWinner, nullptr);
	ZTSimRequestLogClear();
	EXPECT_EQ(tessel(loser)->DoUnclaimUART(), kCIEnoErr);
	EXPECT_TRUE(matches(kTesselA).empty());
	CiVFGclose(loser);
	opened_.erase(std::find(opened_.begin(), opened_.end(), loser));
	EXPECT_EQ(mailbox(kTesselA), kClaimA);
	EXPECT_FALSE(slotEmpty(kTesselA, 6));
	tCIU8 byte = 'x';
	EXPECT_EQ(CiCLwriteBytesToFIFO(winner, 1, &byte), kCIEnoErr);
	// The winner's release frees the mailbox.
	EXPECT_EQ(CiCLterm(winner), kCIEnoErr);
	EXPECT_EQ(mailbox(kTesselA), 0u);
}

TEST_F(SerialPort, NewFirmwareEmptiesTheOwnerSlotAndReleasesTheClaim)
{
	tCIp a = open(kTesselA);
	ASSERT_NE(a, nullptr);
	ASSERT_EQ(CiCLinit(a, 8, 0, 0, 1), kCIEnoErr);
	ZTSimRequestLogClear();
	EXPECT_EQ(board(a)->AfterLoadFirmware(), kCIEnoErr);
	EXPECT_TRUE(slotEmpty(kTesselA, 6));
	EXPECT_EQ(mailbox(kTesselA), 0u);
	EXPECT_EQ(matches(kTesselA).size(), 1u);
	EXPECT_EQ(CiCLterm(a), kCIEnotOpen);
	// The port is free for the other frame grabber.
	tCIp b = open(kTesselB);
	ASSERT_NE(b, nullptr);
	EXPECT_EQ(CiCLinit(b, 8, 0, 0, 1), kCIEnoErr);
}

TEST_F(SerialPort, WaitsOnTheTransmitterEndAfterTheirBound)
{
	tCIp h = openPort(kPilar);
	tCIU8 bytes[2] = {'a', 'b'};
	// One character at 9600 baud: 11 bits of 104 us.
	const uint64_t charNs = 1145000;
	ASSERT_EQ(ZTSimGen1UartInjectFault(kPilar, "THRE never set", -1), 0);
	uint64_t start = ZTclock::monotonicNs();
	gGen1Logged.clear();
	EXPECT_EQ(CiCLwriteBytesToFIFO(h, 2, bytes), kCIEtimeoutErr);
	uint64_t spent = ZTclock::monotonicNs() - start;
	EXPECT_GE(spent, 10 * charNs);
	EXPECT_LT(spent, 12 * charNs);
	EXPECT_TRUE(ZTgen1Logged("cZTVFGCL1::CLwriteBytesToFIFO: timed out at byte 0 of 2"));
	ASSERT_EQ(ZTSimGen1UartInjectFault(kPilar, "THRE never set", 0), 0);

	ASSERT_EQ(ZTSimGen1UartInjectFault(kPilar, "TEMT never set", -1), 0);
	start = ZTclock::monotonicNs();
	EXPECT_EQ(CiCLwriteBytes(h, 1, bytes), kCIEtimeoutErr);
	spent = ZTclock::monotonicNs() - start;
	EXPECT_GE(spent, 100 * charNs);
	EXPECT_LT(spent, 103 * charNs);
	EXPECT_TRUE(ZTgen1Logged("cZTVFGCL1::CLwriteBytes: timed out at end"));
	ASSERT_EQ(ZTSimGen1UartInjectFault(kPilar, "TEMT never set", 0), 0);
	EXPECT_EQ(CiCLwriteBytes(h, 2, bytes), kCIEnoErr);
}

TEST_F(SerialPort, AFailedOpeningLeavesThePortFree)
{
	tCIp h = open(kPilar);
	ASSERT_NE(h, nullptr);
	const struct {
		const char *fault;
		const char *message;
	} rows[] = {
	    {"THRE never set", "cZTVFGCL1::CLinit(ERR:): transmit holding register not empty"},
	    {"TEMT never set", "cZTVFGCL1::CiCLinit(ERR:): transmit not empty"},
	    {"LSR bit 7 set", "cZTVFGCL1::CLinit(ERR:): error in rcvr FIFO (0xE0 LSR)"},
	};
	for (const auto &r : rows) {
		SCOPED_TRACE(r.fault);
		gGen1Logged.clear();
		ASSERT_EQ(ZTSimGen1UartInjectFault(kPilar, r.fault, 1), 0);
		EXPECT_EQ(CiCLinit(h, 8, 0, 0, 1), kCIEfailureErr);
		EXPECT_TRUE(ZTgen1Logged(r.message));
		EXPECT_TRUE(slotEmpty(kPilar, 6));
	}
	// A failed read of the ring closes the port as well.
	const uint8_t waiting[3] = {1, 2, 3};
	ASSERT_EQ(ZTSimSerialPush(kPilar, waiting, 3), 0);
	ASSERT_EQ(ZTSimInjectFault(kPilar, "ZT_SERIAL_DATA_GET", EIO, 1), 0);
	EXPECT_EQ(CiCLinit(h, 8, 0, 0, 1), EIO);
	EXPECT_TRUE(slotEmpty(kPilar, 6));
	EXPECT_EQ(CiCLinit(h, 8, 0, 0, 1), kCIEnoErr);
}

TEST_F(SerialPort, AStreamingCameraEndsTheDrainAfterOneRing)
{
	tCIp h = open(kPilar);
	ASSERT_NE(h, nullptr);
	ASSERT_EQ(ZTSimCLCameraSetMode(kPilar, "streaming", 8), 0);
	gGen1Logged.clear();
	EXPECT_EQ(CiCLinit(h, 8, 0, 0, 1), kCIEnoErr);
	const auto reads = std::count_if(gGen1Logged.begin(), gGen1Logged.end(), [](const auto &s) {
		return s.starts_with("cZTVFGCL1::CLinit: read 4 bytes");
	});
	EXPECT_EQ(reads, 1024);
	EXPECT_TRUE(ZTgen1LoggedStart("cZTVFGCL1::CLinit(0): port open w/8 bits"));
}

TEST_F(SerialPort, TheClockIsSeenOnlyWhileTheCameraRuns)
{
	tCIp h = open(kPilar);
	ASSERT_NE(h, nullptr);
	const uint64_t start = ZTclock::monotonicNs();
	EXPECT_EQ(board(h)->CLclockDetected(), 0);
	const uint64_t spent = ZTclock::monotonicNs() - start;
	EXPECT_GE(spent, 10000000u);
	EXPECT_LT(spent, 11000000u);
	ASSERT_EQ(ZTSimCLCameraSetClock(kPilar, 1), 0);
	EXPECT_EQ(board(h)->CLclockDetected(), 1);
}

TEST_F(SerialPort, TracedBytesReachTheLogFileInLabelledPieces)
{
	const std::string path = dir_.path() + "/cl.log";
	tScopedEnv log("ZENTREL_FORCE_CL_LOG", path.c_str());
	ASSERT_EQ(ZTSimGen1UartFast(kPilar, 1), 0);
	{
		tCIp h = openPort(kPilar);
		std::vector<tCIU8> bytes(1500);
		for (size_t k = 0; k < bytes.size(); ++k)
			bytes[k] = tCIU8(k);
		EXPECT_EQ(CiCLwriteBytesToFIFO(h, 1500, bytes.data()), kCIEnoErr);
		CiVFGclose(h);
		opened_.clear();
	}
	std::ifstream in(path);
	std::vector<std::string> pieces;
	for (std::string line; std::getline(in, line);)
		if (line.starts_with("CL1(0): CiCLstr: i/o(0) --"))
			pieces.push_back(line);
	ASSERT_EQ(pieces.size(), 2u);
	const std::string head0 = "CL1(0): CiCLstr: i/o(0) --0--wr: 000102";
	const std::string head1 = "CL1(0): CiCLstr: i/o(0) --1--wr: 0001";
	EXPECT_TRUE(pieces[0].starts_with(head0));
	EXPECT_EQ(pieces[0].size(), head0.size() - 6 + 2 * 1024);
	EXPECT_TRUE(pieces[1].starts_with(head1)); // byte 1024 is 0x00 again
	EXPECT_EQ(pieces[1].size(), head1.size() - 4 + 2 * 476);
}

} // namespace
