"""Files the module writes over a file of another user: nobody but the writer
may do with the new file what they could not do with the target, also where
the target's extended attributes leave its access list no room to grow."""
import os
import pathlib
import struct
import tempfile
import unittest

import _vovuziv as rv
from vovuziv import RuvelError

from support import EnvTestCase

NOBODY = 65534
KEPT_OUT = 63011
ANOTHER = 63012
SMALL = "fluent boolean p;\naction go() { duration := 1; [end] p := true; };\n[start] p := false;\ngoal [end] p;\n"


def acl(entries):
    """The access list as the system stores it: (tag, permissions, id) entries."""
    return struct.pack("<I", 2) + b"".join(struct.pack("<HHI", tag, perm, ident) for tag, perm, ident in entries)


def as_user(uid, work):
    """The exit status of `work()` run in a child process that is the user."""
    pid = os.fork()
    if pid == 0:
        try:
            os.setgroups([])
            os.setgid(uid)
            os.setuid(uid)
            os._exit(work())
        except BaseException:
            os._exit(99)
    return os.waitstatus_to_exitcode(os.waitpid(pid, 0)[1])


def rights(path, uid):
    """What the user may do with the file: 4 to read, 2 to write."""
    def probe():
        allowed = 0
        for flags, right in ((os.O_RDONLY, 4), (os.O_WRONLY, 2)):
            try:
                os.close(os.open(path, flags))
                allowed |= right
            except OSError:
                pass
        return allowed
    return as_user(uid, probe)


def fill_attribute_room(path):
    """The number of user attributes that filled the room the file system
    gives the file's attributes; None where it bounds none."""
    count = 0
    for size in (40, 32, 16, 8, 4, 2, 1):
        while True:
            try:
                os.setxattr(path, f"user.tag{count}", b"v" * size)
            except OSError:
                break
            count += 1
            if count == 3000:
                return None
    return count


@unittest.skipUnless(hasattr(os, "geteuid") and os.geteuid() == 0, "needs root, to write and read as other users")
class AccessOfNewFiles(EnvTestCase):
    def test_a_user_kept_out_by_name_stays_out_where_the_list_does_not_fit(self):
        problem = self.read(SMALL)
        with tempfile.TemporaryDirectory() as directory:
            os.chmod(directory, 0o777)
            target = pathlib.Path(directory) / "t.anml"
            target.write_text("OLD TEXT\n")
            os.chmod(target, 0o666)
            # root's file, read and written by all but the user its list keeps out
            kept_out_list = acl(((0x01, 6, 0xffffffff), (0x02, 0, KEPT_OUT), (0x04, 6, 0xffffffff),
                                 (0x10, 6, 0xffffffff), (0x20, 6, 0xffffffff)))
            try:
                os.setxattr(target, "system.posix_acl_access", kept_out_list)
            except OSError:
                self.skipTest("the file system keeps no access lists")
            filled = fill_attribute_room(target)
            if not filled:
                self.skipTest("the file system bounds no room of attributes, or keeps none")
            before = {uid: rights(target, uid) for uid in (KEPT_OUT, ANOTHER)}
            self.assertEqual(before[KEPT_OUT], 0)

            def write():
                try:
                    rv.ruvel_dump_anml(problem, str(target))
                    return 0
                except RuvelError as error:
                    return 2 if "fill the room" in str(error) else 1

            wrote = as_user(NOBODY, write)
            self.assertIn(wrote, (0, 2))
            if wrote == 0:
                self.assertIn("action go()", target.read_text())
            else:
                self.assertEqual(target.read_text(), "OLD TEXT\n")
            for uid, had in before.items():
                self.assertEqual(rights(target, uid) & ~had, 0, f"user {uid} gained a right")


if __name__ == "__main__":
    unittest.main()
