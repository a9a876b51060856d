"""test.performance: a response with the performance figures and update flags asked for."""

from actions.parameters import Parameters, ParameterError
from actions.registry import action

_INT64_RANGE = (-(1 << 63), (1 << 63) - 1)


@action("test.performance")
def performance(context) -> None:
    params = Parameters(context)
    figures = context.qor.Performance()
    fields = figures.DESCRIPTOR.fields_by_name
    updateflags = None
    for value in params:
        kind = params.type_name(value)
        if value.key == "updateflags":
            updateflags = params.integer("updateflags", 0, *_INT64_RANGE)
            continue
        field = fields.get(value.key)
        if field is None or field.label == field.LABEL_REPEATED:
            raise ParameterError(f"Parameter '{value.key}' names no performance figure")
        if field.cpp_type == field.CPPTYPE_DOUBLE and kind == "DOUBLE":
            setattr(figures, value.key, value.double_value)
        elif kind in ("INT32", "INT64"):
            setattr(figures, value.key, value.int64_value)
        else:
            raise ParameterError(f"Parameter '{value.key}' must be a number")
    context.finish(performance=figures, updateflags=updateflags)
