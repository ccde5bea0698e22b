"""Where the board keeps the fields the end-to-end tests read and write in its
files, set down apart from the door's and the board tool's own tables, so
that a field at a wrong offset fails a test."""


class Drop:
    """The drop file's first record (PCEDOOR.DAn)."""
    SIZE = 1704
    USER_NAME = 0
    LOCATION = 31
    SECURITY_LEVEL = 1143  # word
    CALLS = 1147  # word
    SCREEN_LINES = 1157  # word
    UPLOAD_BYTES = 1173  # longint
    VIP = 1193
    FILE_CREDIT = 1268  # signed word
    COM_PORT = 1306
    BAUD_RATE = 1307  # longint
    LOCKED_RATE = 1311  # longint
    CONFERENCE = 1315
    NODE_NUMBER = 1316
    TIME_LEFT = 1317  # signed word, minutes
    TIME_LEFT_END = 1319
    ANSI_CALLER = 1319
    LOCAL_CALL = 1383
    COMM_DRIVER = 1384


class Config:
    """The board configuration's first record (EXPRESS.CFn)."""
    SIZE = 15211
    BOARD_NAME = 501
    SYSOP_NAME = 532
    COMPUTER_TYPE_NAMES = 1232
    DISPLAY_DIR = 1798
    PROMPT_COLORS = (1920, 1931, 1942, 1953)
    CHAT_COLORS = (3662, 3673)
    BOARD_LOCATION = 5271


class Conference:
    """A record of CONFER.CFG."""
    SIZE = 718
    NAME = 0
    MESSAGE_BASE_PATH = 17
    MESSAGE_BASE_FLAG = 691


class Stats:
    """BBS.DAT's first record."""
    SIZE = 139
    TOTAL_CALLS = 0  # longint
    TODAY_CALLS = 17  # word
