"""Markup that documents carry in hidden comments: rows made to slip past a
naive filter, the check that a page holds nothing that runs, and the
documents that carry them. Each payload would set the page's title to
PWNED, so that a browser shows whether it ran."""
from html.parser import HTMLParser

PWNED = "pwned"
TITLE = "hostile"
SET_TITLE = "document.title='%s'" % PWNED

# (name, hidden comments): each comment a list of its paragraphs (a paragraph
# end is a line break in the markup).
HOSTILE = [
    ("mixed case", [["<ScRiPt>%s</sCrIpT>" % SET_TITLE]]),
    ("entities inside javascript:", [["<a href=\"&#106;ava&#x73;cript&#58;%s\">a</a>"
                                      "<iframe src=\"&#106;avascript:parent.%s\"></iframe>" % (SET_TITLE, SET_TITLE)]]),
    ("newlines inside attribute names and schemes", [["<img src=x o", "nerror=\"%s\">" % SET_TITLE,
                                                      "<a href=\"java", "script:%s\">a</a>" % SET_TITLE]]),
    ("unquoted attributes", [["<img src=x onerror=%s><a href=javascript:%s>a</a>" % (SET_TITLE, SET_TITLE)]]),
    ("svg onload", [["<svg onload=\"%s\">" % SET_TITLE]]),
    ("img onerror", [["<img src=x onerror=\"%s\">" % SET_TITLE]]),
    # Each comment alone looks harmless: an unfinished tag, then text.
    ("a tag split across two comments", [["<img src=x"], ["onerror=\"%s\">" % SET_TITLE]]),
    ("script inside its own name", [["<scr<script>ipt>%s</script>" % SET_TITLE]]),
    ("a comment's --> breaking out", [["<!-- --><script>%s</script> -->" % SET_TITLE]]),
    ("an attribute value holding >", [["<img src=\"x>\" onerror=\"%s\">" % SET_TITLE]]),
    ("meta refresh", [["<meta http-equiv=\"refresh\" content=\"0;url=javascript:%s\">" % SET_TITLE]]),
    ("base", [["<base href=\"http://127.0.0.1:9/\">"]]),
    ("iframe srcdoc", [["<iframe srcdoc=\"<script>parent.%s</script>\"></iframe>" % SET_TITLE]]),
]

# Elements that run, embed, redirect or re-base; the page's own META lines
# (generator, policy) are not among them.
FORBIDDEN = {"script", "iframe", "frame", "object", "embed", "base", "svg", "math", "form", "link", "style"}
URL_ATTRIBUTES = {"href", "src", "background", "action", "formaction", "data", "cite"}
BAD_SCHEMES = ("javascript:", "data:", "vbscript:")


class _Elements(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.found = []

    def handle_starttag(self, tag, attrs):
        self.found.append((tag, attrs))

    handle_startendtag = handle_starttag


def dangers(page):
    """What in page could run or redirect: a list of descriptions, empty when
    there is nothing."""
    parser = _Elements()
    parser.feed(page.decode("latin-1"))
    parser.close()
    problems = []
    for tag, attrs in parser.found:
        if tag in FORBIDDEN:
            problems.append("a %s element" % tag)
        for name, value in attrs:
            value = value or ""
            if name.startswith("on"):
                problems.append("%s on %s" % (name, tag))
            if tag == "meta" and name == "http-equiv" and value.strip().lower() == "refresh":
                problems.append("a meta refresh")
            squeezed = "".join(c for c in value if c not in "\t\n\r").strip(" \x00\x01\x02\x03\x04\x05\x06\x07\x08"
                                                                          "\x0b\x0c\x0e\x0f\x10\x11\x12\x13\x14"
                                                                          "\x15\x16\x17\x18\x19\x1a\x1b\x1c\x1d"
                                                                          "\x1e\x1f").lower()
            if name in URL_ATTRIBUTES and squeezed.startswith(BAD_SCHEMES):
                problems.append("%s=%r on %s" % (name, value, tag))
    return problems


def document(comments, between=None):
    """A 3.0 document titled TITLE whose one paragraph holds the hidden
    comments, with the text between after the first when given."""
    items = ["before "]
    for i, comment in enumerate(comments):
        items.append({"control": 15, "paragraphs": [{"text": text} for text in comment]})
        if between is not None and i == 0:
            items.append(between)
    items.append(" after")
    return {"version": "3.0", "title": TITLE, "paragraphs": [{"text": items}]}


def file_name(name):
    return "".join(c if c.isalnum() else "-" for c in name) + ".jdx"
