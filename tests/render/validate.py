"""Validates a JSON document against a JSON Schema, for the render tests.

validate.py SCHEMA DOCUMENT   exit 0 when valid; else the faults on stderr, exit 1.
    For a SARIF log, also checks that every result's ruleIndex and artifact
    index name its rule and artifact, and prints one line per result:
    RULE-ID LEVEL URI LINE:COLUMN@BYTE-OFFSET (or "-" for no region).
validate.py --rule-ids SCHEMA  prints the rule ids the report schema allows.
Any other failure (no jsonschema, a schema that cannot be read) exits 3.
"""

import json
import sys
import traceback

try:
    import jsonschema
except ImportError:
    print("validate.py needs jsonschema: apt-get install python3-jsonschema", file=sys.stderr)
    sys.exit(3)


def load(path):
    def no_duplicates(pairs):
        keys = [key for key, _ in pairs]
        for key in keys:
            if keys.count(key) > 1:
                raise ValueError(f"{path}: member {key!r} appears twice")
        return dict(pairs)

    with open(path, "rb") as file:
        text = file.read().decode("utf-8")  # strict: the document must be UTF-8
    return json.loads(text, object_pairs_hook=no_duplicates)


def sarif_summary(log):
    faults = []
    lines = []
    for run in log["runs"]:
        rules = run["tool"]["driver"]["rules"]
        artifacts = run.get("artifacts", [])
        for result in run.get("results", []):
            if rules[result["ruleIndex"]]["id"] != result["ruleId"]:
                faults.append(f"ruleIndex {result['ruleIndex']} is not rule {result['ruleId']}")
            physical = result["locations"][0]["physicalLocation"]
            artifact = physical["artifactLocation"]
            if artifacts[artifact["index"]]["location"]["uri"] != artifact["uri"]:
                faults.append(f"artifact index {artifact['index']} is not {artifact['uri']}")
            region = physical.get("region")
            place = "-"
            if region is not None:
                place = f"{region.get('startLine', '?')}:{region.get('startColumn', '?')}@{region.get('byteOffset', '?')}"
            lines.append(f"{result['ruleId']} {result['level']} {artifact['uri']} {place}")
    return faults, lines


def main(argv):
    if len(argv) == 3 and argv[1] == "--rule-ids":
        for rule_id in load(argv[2])["$defs"]["ruleId"]["enum"]:
            print(rule_id)
        return 0
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    schema = load(argv[1])
    try:
        document = load(argv[2])
    except ValueError as fault:  # not UTF-8, not JSON, or a member twice
        print(f"{argv[2]}: {fault}", file=sys.stderr)
        return 1
    validator_class = jsonschema.validators.validator_for(schema)
    validator_class.check_schema(schema)
    validator = validator_class(schema, format_checker=jsonschema.FormatChecker())
    faults = [f"{'/'.join(str(p) for p in error.absolute_path)}: {error.message}"
              for error in validator.iter_errors(document)]
    lines = []
    if not faults and document.get("version") == "2.1.0" and "runs" in document:
        faults, lines = sarif_summary(document)
    for fault in faults[:20]:
        print(fault, file=sys.stderr)
    if faults:
        return 1
    for line in lines:
        print(line)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv))
    except Exception:  # a fault of this script or its inputs, not of the document
        traceback.print_exc()
        sys.exit(3)
