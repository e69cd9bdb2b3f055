// Speed of the executor over one long list of value assignments, VAR(1) = VAR(1) + 1,
// on a page without windows. The command row is called through a stand-in caller that
// hands the benchmark's page to the assignment command (the page has no window), on the
// list's record as the table's record form of the row is called. The
// anchor is the same step in Lua 5.4 (a number kept as text, read, incremented and
// written back) when the benchmarks are built with liblua; compare the minimums.
#include "actions/ControlReferenceCommands.h"
#include "actions/ExecutionContext.h"
#include "actions/Executor.h"
#include "runtime/Variables.h"
#include "support/BenchPage.h"

#include <benchmark/benchmark.h>

#include <string_view>
#include <vector>

#ifdef QCLIENT_BENCH_LUA
extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
#endif

namespace {

using AssignPage = BenchPage;

AssignPage* g_page = nullptr;

int32_t CallOnBenchPage(const CommandEntry&, CMyFormDlg*, const CommandArgs& record, ExecutionContext* context,
                        const CommandCall& call)
{
    return RunAssignValue(*g_page, record.parameters, context, call.controlId);
}

void BM_ExecuteAssignments(benchmark::State& state)
{
    constexpr int kActions = 1'000'000;
    AssignPage page;
    g_page = &page;
    SetCommandRecordCaller(CallOnBenchPage);
    const CString parameters(u"VAR(1)\x02" u"0\x02" u"VAR(1)\x11" u"101+\x11" u"1011");
    std::vector<int32_t> codes(kActions, 33);
    for (auto _ : state) {
        state.PauseTiming();
        page.globals.MainTable().Reset();
        std::vector<CommandArgs> records(kActions);
        for (CommandArgs& record : records)
            record.parameters = parameters;
        state.ResumeTiming();
        ExecuteActions(page, records, codes, -2, CString(), CString(), 0, {}, nullptr,
                       std::make_unique<ExecutionContext>(), nullptr, false);
        if (page.globals.MainTable().GetValue(1) != CString(u"1000000"))
            state.SkipWithError("the list did not count to one million");
    }
    SetCommandRecordCaller(nullptr);
    g_page = nullptr;
    state.SetItemsProcessed(state.iterations() * kActions);
}

#ifdef QCLIENT_BENCH_LUA
// The anchor: one million steps of a variable table slot that holds its number as text.
constexpr char kLuaTextNumberLoop[] = R"(
local count = ...
local vars = {}
vars[1] = "0"
for i = 1, count do
  vars[1] = tostring(tonumber(vars[1]) + 1)
end
return vars[1]
)";

void BM_LuaTextNumberLoop(benchmark::State& state)
{
    constexpr int kSteps = 1'000'000;
    lua_State* lua = luaL_newstate();
    luaL_openlibs(lua);
    if (luaL_loadstring(lua, kLuaTextNumberLoop) != LUA_OK) {
        state.SkipWithError("the Lua loop does not compile");
        lua_close(lua);
        return;
    }
    const int chunk = luaL_ref(lua, LUA_REGISTRYINDEX);
    for (auto _ : state) {
        lua_rawgeti(lua, LUA_REGISTRYINDEX, chunk);
        lua_pushinteger(lua, kSteps);
        if (lua_pcall(lua, 1, 1, 0) != LUA_OK || lua_tostring(lua, -1) != std::string_view("1000000"))
            state.SkipWithError("the Lua loop did not count to one million");
        lua_pop(lua, 1);
    }
    lua_close(lua);
    state.SetItemsProcessed(state.iterations() * kSteps);
}
#endif

}  // namespace

BENCHMARK(BM_ExecuteAssignments)->Unit(benchmark::kMillisecond)->Iterations(2);
#ifdef QCLIENT_BENCH_LUA
BENCHMARK(BM_LuaTextNumberLoop)->Unit(benchmark::kMillisecond)->Iterations(2);
#endif
