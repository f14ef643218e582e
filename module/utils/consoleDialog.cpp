// The console dialog reads standard input a byte at a time, so that what follows the answer's
// line stays in the input for the program.
#include "module/utils/consoleDialog.h"

#include "module/utils/slicedWait.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <iostream>
#include <stdexcept>

namespace ZTpy
{

namespace
{

constexpr int kEnd = -1;

class cConsoleInput
{
public:
	int peek()
	{
		if (!mHasPending) {
			mPending = readByte();
			mHasPending = true;
		}
		return mPending;
	}
	void take() { mHasPending = false; }

private:
	// One byte of standard input, waited for in slices; kEnd at the end of input or when
	// standard input cannot be read.
	static int readByte()
	{
		int result = kEnd;
		runInSlices(-1, [&](int ms) {
			pollfd p{STDIN_FILENO, POLLIN, 0};
			int n = ::poll(&p, 1, ms);
			if (n <= 0)
				return n < 0 && errno != EINTR;
			unsigned char c;
			ssize_t got = ::read(STDIN_FILENO, &c, 1);
			if (got < 0 && (errno == EINTR || errno == EAGAIN))
				return false;
			result = got == 1 ? c : kEnd;
			return true;
		});
		return result;
	}

	int mPending = kEnd;
	bool mHasPending = false;
};

bool isBlank(int c)
{
	return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(int c)
{
	return c >= '0' && c <= '9';
}

[[noreturn]] void endOfInput()
{
	throw std::runtime_error("No board chosen: end of input.");
}

// An unsigned decimal as a stream extraction reads it: blanks (line ends too) skipped, a sign
// allowed; a value beyond the range reads as UINT_MAX, text that is no number as 0.
tCIU32 readUnsigned(cConsoleInput &in)
{
	while (isBlank(in.peek()))
		in.take();
	if (in.peek() == kEnd)
		endOfInput();
	bool negative = false;
	if (in.peek() == '+' || in.peek() == '-') {
		negative = in.peek() == '-';
		in.take();
	}
	if (!isDigit(in.peek())) {
		if (in.peek() == kEnd)
			endOfInput();
		return 0;
	}
	unsigned long long value = 0;
	for (; isDigit(in.peek()); in.take())
		value =
		    std::min<unsigned long long>(value * 10 + unsigned(in.peek() - '0'), UINT_MAX);
	if (negative && value != 0)
		return UINT_MAX;
	return tCIU32(value);
}

void flushPythonOutput()
{
	// What the program printed comes before the dialog.
	pybind11::object out = pybind11::module_::import("sys").attr("stdout");
	if (!out.is_none())
		out.attr("flush")();
}

} // namespace

void consoleLine(const std::string &text)
{
	flushPythonOutput();
	std::cout << text << std::endl;
}

tCIU32 askBoardChoice(tCIU32 count)
{
	cConsoleInput in;
	flushPythonOutput();
	for (;;) {
		std::cout << "Enter the Board number to open: " << std::flush;
		tCIU32 choice = readUnsigned(in);
		if (choice < count) {
			while (in.peek() != kEnd && in.peek() != '\n')
				in.take();
			in.take();
			return choice;
		}
		std::cout << "\n\nInvalid Choice! Try again." << std::endl;
	}
}

} // namespace ZTpy
