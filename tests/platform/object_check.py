"""The walk the object checks share (file_access_check.py, blocking_calls_check.py): the
objects the build compiled from src, what each one names (its undefined symbols, read with
nm and demangled, and the function names its data holds as whole texts: a library bound at
its first use finds its functions by name), and the findings held against each check's
list of exceptions, one line per object (by its source) and name."""
import json
import pathlib
import re
import shlex
import struct
import subprocess


def data_texts(path):
    """The NUL-ended texts of an ELF object's data sections (.rodata*, .data*)."""
    data = pathlib.Path(path).read_bytes()
    if data[:4] != b"\x7fELF" or data[4] != 2 or data[5] != 1:
        raise ValueError("%s is no 64-bit little-endian ELF object" % path)
    (shoff,) = struct.unpack_from("<Q", data, 0x28)
    entry_size, count, names_index = struct.unpack_from("<HHH", data, 0x3A)
    sections = [struct.unpack_from("<IIQQQQIIQQ", data, shoff + i * entry_size) for i in range(count)]
    names_offset = sections[names_index][4]

    def section_name(section):
        start = names_offset + section[0]
        return data[start:data.index(b"\0", start)].decode("ascii", "replace")

    texts = set()
    for section in sections:
        kind, offset, size = section[1], section[4], section[5]
        name = section_name(section)
        if kind == 1 and (name.startswith(".rodata") or name.startswith(".data")):  # PROGBITS
            texts.update(part.decode("ascii", "replace") for part in data[offset:offset + size].split(b"\0"))
    return texts


def undefined_symbols(objects):
    """{object: [demangled undefined symbol, ...]} read with nm."""
    result = {str(path): [] for path in objects}
    objects = [str(path) for path in objects]
    for start in range(0, len(objects), 200):
        chunk = objects[start:start + 200]
        run = subprocess.run(["nm", "-A", "-u", "-C"] + chunk, capture_output=True, text=True)
        if run.returncode != 0:
            raise RuntimeError("nm failed: " + run.stderr.strip())
        for line in run.stdout.splitlines():
            match = re.match(r"^(.*?\.o):\s+U (.+)$", line)
            if match:
                result.setdefault(match.group(1), []).append(match.group(2).strip())
    return result


def object_findings(objects, refused_symbol, bound_names, more=None):
    """{object: sorted names} of the given object files: the undefined symbols under the name
    refused_symbol gives them (None for one that passes), the names of bound_names that their
    data holds, and the names more ({object: set of names}) adds."""
    symbols = undefined_symbols(objects)
    more = more or {}
    found = {}
    for path in objects:
        names = {refused_symbol(symbol) for symbol in symbols.get(str(path), [])} - {None}
        names |= data_texts(path) & bound_names
        names |= more.get(str(path), set())
        found[str(path)] = sorted(names)
    return found


def compiled_objects(root, build, outside=()):
    """(source relative to root, object path) of every object compiled from src, but for
    those of the folders outside names, as the build's compile_commands.json names them."""
    root, build = pathlib.Path(root).resolve(), pathlib.Path(build).resolve()
    entries = json.loads((build / "compile_commands.json").read_text())
    found = []
    for entry in entries:
        source = pathlib.Path(entry["file"]).resolve()
        try:
            relative = source.relative_to(root)
        except ValueError:
            continue
        if relative.parts[:1] != ("src",) or any(relative.as_posix().startswith(folder + "/") for folder in outside):
            continue
        words = shlex.split(entry["command"]) if "command" in entry else entry["arguments"]
        output = entry.get("output") or words[words.index("-o") + 1]
        found.append((relative.as_posix(), pathlib.Path(entry["directory"]) / output))
    return found


def check_objects(sources_and_objects, object_findings, exceptions, stale, passed=()):
    """The problems of the objects, (source, object) pairs: an object that is not built, and
    every name object_findings finds in an object whose source is not one of passed, unless
    (source, name) is in exceptions. Where there is no other problem, an exception that no
    object has any more is one too (stale, given the source and name, says so), so that the
    list stays exact."""
    problems, used = [], set()
    present = [(source, path) for source, path in sources_and_objects if pathlib.Path(path).is_file()]
    problems.extend("%s: its object %s is not built" % (source, path)
                    for source, path in sources_and_objects if not pathlib.Path(path).is_file())
    findings = object_findings([path for _, path in present])
    for source, path in present:
        if source in passed:
            continue
        for name in findings[str(path)]:
            if (source, name) in exceptions:
                used.add((source, name))
            else:
                problems.append("%s: %s (in its object %s)" % (source, name, path))
    if not problems:
        problems.extend(stale % key for key in sorted(set(exceptions) - used))
    return problems
