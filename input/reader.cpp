/*
 * Runs the input phase in a fixed order: records, side files and parameters first, then the
 * derived tables, then the checks and sediment series that use them.
 */
#include "driver/driver.hpp"
#include "input/input.hpp"
#include "input/input_internal.hpp"

namespace torven {

void READER(ModelState& s)
{
    auto& f = s.files;
    f.READING = true;
    read_geometry_records(s);
    read_flow_records(s);
    read_sediment_and_output_records(s);
    f.READING = false;
    read_lateral_files(s);
    read_parameters(s);
    allocate_results(s);
    PREPDAT(s);
    QTABLE(s);
    check_boundary_stages(s);
    check_controls(s);
    QSTABLE(s);
}

} // namespace torven
