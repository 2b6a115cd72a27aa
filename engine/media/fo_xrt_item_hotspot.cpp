// FoXrtItem's part in making hotspot links on its picture.
#include "fo_xrt_item.h"

#include "fo_hotspot_link_command.h"
#include "vq_command_list.h"
#include "vq_property_blocks.h"

#include <memory>

void FoXrtItem::AddHotspotCreationCommand(foCreatorDestroyerProp& block) {
    auto command = std::make_unique<CreateAndInsertHotspotHyperlink>(this, *block.info);
    block.commandList->AddCommand(command.get());
    command.release();
}
