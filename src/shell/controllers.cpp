#include "shell/controllers.h"

#include "calibration/dac_calibration.h"
#include "calibration/linearisation_points.h"
#include "calibration/live_measurement.h"
#include "calibration/normalisation.h"
#include "parameters/option_lists.h"
#include "parameters/parameter_operations.h"
#include "raw_memory/raw_memory_page.h"
#include "shell/app_context.h"
#include "shell/connection_controller.h"
#include "tool_meters/tool_meters_page.h"

void createControllers(AppContext &ctx)
{
    // Each page adds its controller here, parented to ctx.window.
    ctx.meters = new ToolMetersPage(ctx, ctx.window);
    // After the meters: a connection reads them.
    ctx.connection = new ConnectionController(ctx, ctx.window);
    // The pair rules first: read all and the live measurement set hidden
    // boxes and rely on their lists following.
    ctx.options = new OptionLists(ctx, ctx.window);
    ctx.live = new LiveMeasurement(ctx, ctx.window);
    ctx.parameters = new ParameterOperations(ctx, ctx.window);
    ctx.dac = new DacCalibration(ctx, ctx.window);
    ctx.points = new LinearisationPoints(ctx, ctx.window);
    ctx.normalisation = new Normalisation(ctx, ctx.window);
    ctx.rawMemory = new RawMemoryPage(ctx, ctx.window);
}
