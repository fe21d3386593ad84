#!/usr/bin/env python3
"""Memory of a Python host that calls the library many times in one
environment, the Python side of capi_memory_bench: after 100, 1,000, 10,000
and 100,000 calls on one problem it prints the resident size, the heap in use
(the C allocator's, which holds the library's memory and, when the module is
built without the sanitizers, that of large Python objects) and the
environment's warnings.

Usage: PYTHONPATH=build/release/python bench/capi_memory_bench.py [CALL [PROBLEM.anml]]
CALL is one of the names below (all of them when none is given); the problem
defaults to examples/match_and_fuse.anml. The calls whose names end in
"-never-runs" read bench/never_runs.anml instead, a problem with actions that
never run, of which every call warns. RUVEL_MEMORY_BENCH_CALLS sets the last
count (100000 by default).
"""
import ctypes
import os
import sys

import _vovuziv as rv


class MallInfo2(ctypes.Structure):
    _fields_ = [(name, ctypes.c_size_t) for name in
                ("arena", "ordblks", "smblks", "hblks", "hblkhd", "usmblks", "fsmblks", "uordblks", "fordblks",
                 "keepcost")]


_libc = ctypes.CDLL(None)
_libc.mallinfo2.restype = MallInfo2


def resident_kb():
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def heap_kb():
    return _libc.mallinfo2().uordblks // 1024


def simulator_episode(env, problem):
    sim = rv.ruvel_new_simulator(env, problem, -1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 10)
    initial = rv.ruvel_get_initial_state(sim)
    rv.ruvel_state_destroy(rv.ruvel_do_step(sim, initial, 0, 1))
    rv.ruvel_state_destroy(initial)
    rv.ruvel_simulator_destroy(sim)


CALLS = {
    "ftp": lambda env, p: rv.ruvel_ttplan_destroy(rv.ruvel_do_ftp_planning(p)),
    "ftp-custom-heuristic": lambda env, p: rv.ruvel_ttplan_destroy(
        rv.py_ruvel_do_ftp_planning_with_custom_heuristic(p, lambda state, interpretation: 0)),
    "zavudod": lambda env, p: rv.ruvel_potplan_destroy(rv.ruvel_do_zavudod_planning(p)),
    "simulator": simulator_episode,
    "ground": lambda env, p: rv.ruvel_problem_destroy(rv.ruvel_problem_ground(p, 1, 1)),
    # Each of these warns of the actions that never run, at every call.
    "ftp-never-runs": lambda env, p: rv.ruvel_ttplan_destroy(rv.ruvel_do_ftp_planning(p)),
    "ftp-custom-heuristic-never-runs": lambda env, p: rv.ruvel_ttplan_destroy(
        rv.py_ruvel_do_ftp_planning_with_custom_heuristic(p, lambda state, interpretation: 0)),
    "zavudod-never-runs": lambda env, p: rv.ruvel_potplan_destroy(rv.ruvel_do_zavudod_planning(p)),
    "simulator-never-runs": simulator_episode,
}
NEVER_RUNS = "-never-runs"


def measure(name, run, path):
    env = rv.ruvel_env_new()
    problem = rv.ruvel_parse_anml(env, path)
    print(f"{name}\n{'calls':>8} {'resident KB':>14} {'heap KB':>14} {'warnings':>10}")
    done = 0
    last = int(os.environ.get("RUVEL_MEMORY_BENCH_CALLS", "0")) or 100000
    for mark in [m for m in (100, 1000, 10000) if m < last] + [last]:
        while done < mark:
            run(env, problem)
            done += 1
        print(f"{mark:>8} {resident_kb():>14} {heap_kb():>14} {rv.ruvel_env_get_warnings_num(env):>10}", flush=True)
    rv.ruvel_problem_destroy(problem)
    rv.ruvel_env_destroy(env)


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    path = argv[2] if len(argv) > 2 else os.path.join(here, "..", "examples", "match_and_fuse.anml")
    names = [argv[1]] if len(argv) > 1 else list(CALLS)
    for name in names:
        if name not in CALLS:
            sys.exit(f"unknown call {name}; the calls are: {' '.join(CALLS)}")
        measure(name, CALLS[name], os.path.join(here, "never_runs.anml") if name.endswith(NEVER_RUNS) else path)


if __name__ == "__main__":
    main(sys.argv)
