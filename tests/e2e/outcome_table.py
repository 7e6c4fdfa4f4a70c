#!/usr/bin/env python3
"""Prints the rows that the end-to-end tests recorded with harness.record_outcome, as
Markdown tables, one per table name, in the order the rows were first recorded.

    outcome_table.py BUILD_DIR/outcomes
"""

import json
import sys
from pathlib import Path


def load_rows(folder):
    rows = {}
    path = Path(folder) / "outcomes.jsonl"
    if not path.exists():
        return rows
    for line in path.read_text(encoding="utf-8").splitlines():
        row = json.loads(line)
        # A later run of the same case replaces the earlier row but keeps its place.
        rows.setdefault(row["table"], {})[row["case"]] = row
    return rows


def cell(text):
    return str(text).replace("|", "\\|").replace("\n", " ")


def render(rows):
    out = []
    for table, cases in rows.items():
        out += [f"### {table}", "", "| Case | Result | Test |", "|---|---|---|"]
        out += [f"| {cell(r['case'])} | {cell(r['result'])} | `{cell(r['test'])}` |" for r in cases.values()]
        out.append("")
    return "\n".join(out)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    print(render(load_rows(sys.argv[1])))
