// Field names of a register-field table to their rows: one hash index per table, shared by
// every board object of the process (a table has a thousand rows, opens and name lookups many).
#include "board/core/ZTfieldIndex.h"

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace
{

struct tRow {
	size_t position; // in the table
	int index;       // the row's field index
};
using tNames = std::unordered_map<std::string_view, tRow>;

std::shared_ptr<const tNames> build(const tRegFieldStruct *table)
{
	auto names = std::make_shared<tNames>();
	for (size_t k = 0; table[k].index >= 0 && table[k].name; ++k)
		names->emplace(table[k].name, tRow{k, table[k].index}); // the first of a name wins
	return names;
}

// The index of a table, built on first use; `stale` rebuilds it (a table that is not the one
// indexed at that address).
std::shared_ptr<const tNames> namesOf(const tRegFieldStruct *table, bool stale)
{
	static std::mutex lock;
	static std::unordered_map<const tRegFieldStruct *, std::shared_ptr<const tNames>> tables;
	std::lock_guard guard(lock);
	std::shared_ptr<const tNames> &names = tables[table];
	if (!names || stale)
		names = build(table);
	return names;
}

bool lookUp(const tRegFieldStruct *table, std::string_view name, bool stale, tRow &row)
{
	const std::shared_ptr<const tNames> names = namesOf(table, stale);
	const auto it = names->find(name);
	if (it == names->end())
		return false;
	row = it->second;
	return true;
}

} // namespace

int ZTfieldIndex::Find(const tRegFieldStruct *table, std::string_view name)
{
	tRow row{};
	if (!table || !lookUp(table, name, false, row))
		return -1;
	// A row that no longer carries the name: another table at the same address.
	const tRegFieldStruct &found = table[row.position];
	if (found.index != row.index || !found.name || name != found.name)
		if (!lookUp(table, name, true, row))
			return -1;
	return row.index;
}
