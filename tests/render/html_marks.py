"""Reads an icaddlint HTML page and prints where its marks sit.

One line per mark in a document view:
  VIEW LINE COLUMN HEX TIP
VIEW is the view's id ("f1-s"), LINE and COLUMN the place of the mark's
first character as the page shows it (columns counted in characters, the
hidden message text left out), HEX the UTF-8 bytes of the marked text and
TIP the message shown on hover. A last line "links N BROKEN" counts the
page's links to places inside it and those that lead nowhere.
"""
import sys
from html.parser import HTMLParser


class Marks(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.stack = []  # (tag, classes, id)
        self.ids = set()
        self.hrefs = []
        self.line = None
        self.column = 0
        self.view = None
        self.mark = None  # [view, line, column, text, tip]
        self.marks = []

    def inside(self, cls):
        return any(cls in classes for _, classes, _ in self.stack)

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        classes = (attrs.get("class") or "").split()
        if "id" in attrs:
            self.ids.add(attrs["id"])
        if tag == "a" and (attrs.get("href") or "").startswith("#"):
            self.hrefs.append(attrs["href"][1:])
        if tag == "div" and "l" in classes:
            self.line = int(attrs["data-n"])
            self.column = 1
            self.view = attrs["id"].rsplit("-L", 1)[0]
        if tag == "a" and "m" in classes:
            self.mark = [self.view, self.line, self.column, "", ""]
        self.stack.append((tag, classes, attrs.get("id")))

    def handle_endtag(self, tag):
        while self.stack:
            top, classes, _ = self.stack.pop()
            if top == "a" and "m" in classes and self.mark is not None:
                self.marks.append(self.mark)
                self.mark = None
            if top == "div" and "l" in classes:
                self.line = None
            if top == tag:
                break

    def handle_data(self, data):
        if self.inside("tip"):
            if self.mark is not None:
                self.mark[4] += data
            return
        if self.mark is not None:
            self.mark[3] += data
        if self.line is not None:
            self.column += len(data)


def main():
    with open(sys.argv[1], encoding="utf-8") as page:
        parser = Marks()
        parser.feed(page.read())
        parser.close()
    for view, line, column, text, tip in parser.marks:
        print(view, line, column, text.encode("utf-8").hex() or "-", tip.strip())
    broken = [h for h in parser.hrefs if h not in parser.ids]
    print("links", len(parser.hrefs), len(broken), " ".join(broken[:5]))


main()
