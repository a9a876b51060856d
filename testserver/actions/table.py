"""test.table: one result of type table, the sample of table_sample.py."""

import table_sample
from actions.parameters import Parameters
from actions.registry import action


@action("test.table")
def table(context) -> None:
    params = Parameters(context)
    key = params.text("key", "table")
    qor = context.qor
    value = qor.Value(type=qor.Value.TABLE, key=key)
    value.table_value.CopyFrom(table_sample.sample_table(qor, empty=params.flag("empty")))
    context.finish(results=[value])
