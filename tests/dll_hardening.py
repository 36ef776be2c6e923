#!/usr/bin/python3
"""The Windows plug-in's hardening, read back from the built DLL as a host's loader and a vendor's checks see it.

  dll_hardening.py OBJDUMP MODULE

- ASLR: the DYNAMIC_BASE characteristic, and relocations actually present (a DLL without them loads only
  at its preferred base, whatever the flag says);
- DEP: NX_COMPAT;
- NO_SEH, and no code that touches the head of the SEH chain (fs:[0]): the declaration is true;
- the stack protector: the protector's failure routine (found by its message, "stack smashing detected")
  and calls to it from the module's functions.

Reads the header with Debian's python3-pefile and the code with binutils' objdump. Prints every fact that
does not hold and exits 1; prints what it found and exits 0 otherwise.
"""

import re
import subprocess
import sys

import pefile  # Debian's python3-pefile

FAILURE_TEXT = b"stack smashing detected"
# A routine that takes the message starts with it: the message is loaded within its first instructions.
ROUTINE_HEAD = 4


def header_faults(pe):
    faults = []
    flags = pe.OPTIONAL_HEADER.DllCharacteristics
    for name in ("IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE", "IMAGE_DLLCHARACTERISTICS_NX_COMPAT",
                 "IMAGE_DLLCHARACTERISTICS_NO_SEH"):
        if not flags & pefile.DLL_CHARACTERISTICS[name]:
            faults.append(f"lacks the {name.removeprefix('IMAGE_DLLCHARACTERISTICS_')} characteristic")
    if pe.FILE_HEADER.Characteristics & pefile.IMAGE_CHARACTERISTICS["IMAGE_FILE_RELOCS_STRIPPED"]:
        faults.append("its relocations are stripped: it cannot be moved")
    blocks = getattr(pe, "DIRECTORY_ENTRY_BASERELOC", [])
    relocations = sum(1 for block in blocks for entry in block.entries if entry.type != 0)
    if relocations == 0:
        faults.append("has no base relocations: the loader can place it only at its preferred base")
    return faults, relocations


def failure_text_address(pe, data):
    offset = data.find(FAILURE_TEXT)
    if offset < 0:
        return None
    offset = data.rfind(b"\0", 0, offset) + 1  # the whole message, which starts before those words
    return pe.OPTIONAL_HEADER.ImageBase + pe.get_rva_from_offset(offset)


def code_facts(objdump, module, text_address):
    """The number of call sites of the protector's failure routine, and the instructions touching fs:[0]."""
    listing = subprocess.run([objdump, "-d", module], capture_output=True, text=True, check=True).stdout
    instructions = []  # (address, text)
    for line in listing.splitlines():
        found = re.match(r"\s*([0-9a-f]+):\s+(?:[0-9a-f]{2} )+\s*(.*)", line)
        if found:
            instructions.append((int(found.group(1), 16), found.group(2)))
    position = {address: index for index, (address, _) in enumerate(instructions)}
    # The head's absolute address: code that registers a handler reads or writes fs:0x0. (Bytes of data
    # among the code also decode as instructions, fs:(%eax) among them; those never name the address.)
    seh_head = [text for _, text in instructions if re.search(r"%fs:0x0\b", text)]
    calls = {}
    for _, text in instructions:
        found = re.match(r"call\s+0x([0-9a-f]+)$", text)
        if found:
            target = int(found.group(1), 16)
            calls[target] = calls.get(target, 0) + 1
    call_sites = 0
    if text_address is not None:
        needle = f"0x{text_address:x}"
        for target, count in calls.items():
            start = position.get(target)
            if start is not None and any(needle in text for _, text in instructions[start:start + ROUTINE_HEAD]):
                call_sites += count
    return call_sites, seh_head


def main(argv):
    if len(argv) != 3:
        sys.exit(__doc__)
    objdump, module = argv[1], argv[2]
    with open(module, "rb") as file:
        data = file.read()
    pe = pefile.PE(data=data)
    faults, relocations = header_faults(pe)
    text_address = failure_text_address(pe, data)
    call_sites, seh_head = code_facts(objdump, module, text_address)
    if text_address is None or call_sites == 0:
        faults.append("has no stack protector: no call of the protector's failure routine")
    for text in seh_head[:3]:
        faults.append(f"declares NO_SEH but its code touches the SEH chain: {text}")
    for fault in faults:
        print(f"{module}: {fault}")
    if faults:
        return 1
    print(f"{module}: DYNAMIC_BASE with {relocations} relocations, NX_COMPAT, NO_SEH and no code on fs:[0], "
          f"the stack protector's check failing into its routine from {call_sites} places")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
