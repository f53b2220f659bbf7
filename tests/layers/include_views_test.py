#!/usr/bin/env python3
"""Each library compiles against the include view the build gives it, and nothing else: an
include against the direction of calls, or of an engine internal from a program, finds no
file. Every row compiles one include with the exact command the build uses for a source of
that library (from compile_commands.json); the rows that may see their header show that the
command itself works, so a refused row fails for the header alone.

usage: include_views_test.py BUILD_DIR/compile_commands.json
"""

import json
import os
import shlex
import subprocess
import sys
import tempfile

# The host library's sources are all of one host or the other.
HOST_SOURCE = "platform/host/host_files_posix.cpp|platform/host/host_files_windows.cpp"

# (a source of the library, or sources of which the build has one, between "|"; the include;
# whether the library may see it)
CASES = [
    # Inside the platform: host, machine, dos, ems_manager, runtime, screen, each seeing only
    # what lies below it.
    (HOST_SOURCE, "platform/host/host_files.h", True),
    (HOST_SOURCE, "platform/base/short_text.h", True),
    (HOST_SOURCE, "platform/dos/dos_state.h", False),
    (HOST_SOURCE, "platform/dos/emulated_dos.h", False),
    (HOST_SOURCE, "platform/machine/registers.h", False),
    (HOST_SOURCE, "platform/runtime/runtime.h", False),
    (HOST_SOURCE, "platform/screen/screen.h", False),
    ("platform/machine/real_memory.cpp", "platform/machine/registers.h", True),
    ("platform/machine/real_memory.cpp", "platform/host/host_files.h", False),
    ("platform/machine/real_memory.cpp", "platform/dos/emulated_dos.h", False),
    ("platform/machine/real_memory.cpp", "platform/ems_manager/ems_manager.h", False),
    ("platform/dos/emulated_dos.cpp", "platform/host/host_files.h", True),
    ("platform/dos/emulated_dos.cpp", "platform/machine/real_memory.h", True),
    ("platform/dos/emulated_dos.cpp", "platform/ems_manager/ems_manager.h", False),
    ("platform/dos/emulated_dos.cpp", "platform/runtime/runtime.h", False),
    ("platform/dos/emulated_dos.cpp", "platform/screen/screen.h", False),
    ("platform/ems_manager/ems_manager.cpp", "platform/dos/emulated_dos.h", True),
    ("platform/ems_manager/ems_manager.cpp", "platform/runtime/runtime.h", False),
    ("platform/ems_manager/ems_manager.cpp", "platform/screen/screen.h", False),
    ("platform/runtime/heap.cpp", "platform/dos/dos_codes.h", True),
    ("platform/runtime/heap.cpp", "platform/host/host_signals.h", True),
    ("platform/runtime/heap.cpp", "platform/screen/screen.h", False),
    ("platform/runtime/heap.cpp", "platform/screen/text_output.h", False),
    ("platform/runtime/heap.cpp", "platform/ems_manager/ems_manager.h", False),
    ("platform/screen/screen_model.cpp", "platform/runtime/runtime.h", True),
    ("platform/screen/screen_model.cpp", "platform/host/host_signals.h", True),
    ("platform/screen/screen_model.cpp", "platform/ems_manager/ems_manager.h", False),
    # The layers.
    ("platform/runtime/heap.cpp", "platform/runtime/runtime.h", True),
    ("platform/runtime/heap.cpp", "ems/ems_heap.h", False),
    ("platform/runtime/heap.cpp", "engine/engine.h", False),
    ("platform/runtime/heap.cpp", "filelist/offline_mark.h", False),
    ("ems/ems_heap_start.cpp", "platform/runtime/runtime.h", True),
    ("ems/ems_heap_start.cpp", "ems/ems_heap_state.h", True),
    ("ems/ems_heap_start.cpp", "engine/engine.h", False),
    ("ems/ems_heap_start.cpp", "testkit/store_writer.h", False),
    ("engine/store/store_close.cpp", "engine/engine_state.h", True),
    ("engine/store/store_close.cpp", "ems/ems_heap.h", True),
    ("engine/store/store_close.cpp", "platform/runtime/heap.h", True),
    ("engine/store/store_close.cpp", "sweep/program_run.h", False),
    ("engine/store/store_close.cpp", "tools/output.h", False),
    ("engine/store/store_close.cpp", "filelist/file_list_format.h", False),
    ("engine/store/store_close.cpp", "cli/version_text.h", False),
    ("engine/store/store_close.cpp", "testkit/store_writer.h", False),
    ("filelist/offline_mark.cpp", "filelist/walk_rules.h", True),
    ("filelist/offline_mark.cpp", "platform/base/short_text.h", True),
    ("filelist/offline_mark.cpp", "engine/engine.h", False),
    ("filelist/offline_mark.cpp", "sweep/program_run.h", False),
    ("cli/version_text.cpp", "cli/seconds_argument.h", True),
    ("cli/version_text.cpp", "sweep/program_run.h", False),
    ("cli/version_text.cpp", "engine/engine.h", False),
    ("sweep/program_start.cpp", "engine/engine.h", True),
    ("sweep/program_start.cpp", "engine/result_meaning.h", True),
    ("sweep/program_start.cpp", "engine/save_file_verdict.h", True),
    ("sweep/program_start.cpp", "filelist/walk_rules.h", True),
    ("sweep/program_start.cpp", "platform/screen/screen.h", True),
    ("sweep/program_start.cpp", "engine/engine_state.h", False),
    ("sweep/program_start.cpp", "engine/store/records.h", False),
    ("sweep/program_start.cpp", "engine/verifier/verify_store.h", False),
    ("sweep/program_start.cpp", "ems/ems_heap.h", False),
    ("sweep/program_start.cpp", "tools/output.h", False),
    ("sweep/program_start.cpp", "testkit/store_writer.h", False),
    ("sweep/main.cpp", "sweep/program_start.h", True),
    ("sweep/main.cpp", "engine/engine_state.h", False),
    ("tools/output.cpp", "engine/engine.h", True),
    ("tools/output.cpp", "engine/verifier/verify_store.h", True),
    ("tools/output.cpp", "filelist/text_encoding.h", True),
    ("tools/output.cpp", "sweep/program_run.h", False),
    ("tools/output.cpp", "engine/engine_state.h", False),
    ("tools/output.cpp", "ems/ems_heap.h", False),
    ("tools/main.cpp", "tools/output.h", True),
    ("tools/main.cpp", "sweep/program_run.h", False),
    ("testkit/store_writer.cpp", "engine/engine_state.h", True),
    ("testkit/store_writer.cpp", "sweep/program_run.h", False),
    ("testkit/store_writer.cpp", "tools/output.h", False),
]


def compile_command(entry, source):
    """The entry's command with its source replaced by `source`, checked for syntax only and
    writing no object or dependency file."""
    words = shlex.split(entry["command"]) if "command" in entry else list(entry["arguments"])
    kept = []
    skip = False
    for word in words:
        if skip:
            skip = False
            continue
        if word in ("-o", "-MT", "-MF", "-MQ", "-c"):
            skip = True
            continue
        if word in ("-MD", "-MMD") or word == entry["file"]:
            continue
        kept.append(word)
    return kept + ["-fsyntax-only", source]


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        entries = json.load(f)
    by_file = {}
    for entry in entries:
        by_file.setdefault(os.path.realpath(entry["file"]), entry)
    source_dir = os.path.dirname(os.path.dirname(os.path.dirname(os.path.realpath(__file__))))
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        for n, (borrowed, header, visible) in enumerate(CASES):
            entry = next((by_file[os.path.join(source_dir, one)] for one in borrowed.split("|")
                          if os.path.join(source_dir, one) in by_file), None)
            if entry is None:
                failures.append(f"{borrowed}: no compile command in the build")
                continue
            source = os.path.join(scratch, f"include_{n}.cpp")
            with open(source, "w", encoding="utf-8") as f:
                f.write(f'#include "{header}"\n')
            run = subprocess.run(compile_command(entry, source), cwd=entry["directory"],
                                 capture_output=True, text=True, check=False)
            missing = header in run.stderr and ("No such file" in run.stderr
                                                or "file not found" in run.stderr)
            if visible and run.returncode != 0:
                failures.append(f"{borrowed} cannot include {header}:\n{run.stderr}")
            elif not visible and (run.returncode == 0 or not missing):
                failures.append(f"{borrowed} may include {header}, which is not its to see:\n"
                                f"{run.stderr}")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
