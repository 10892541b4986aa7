"""How every test script of the tree ends: a line that says what was tested, one line per
failure, and the exit code CTest reads (1 on any failure, else 0)."""


def verdict(about, failures):
    print(f"## {about}")
    for failure in failures:
        print(f"FAIL: {failure}")
    return 1 if failures else 0
