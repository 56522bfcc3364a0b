// The start of VGAINTRO.EXE, its interrupt entries and its Ctrl+C handler, in 16-bit real mode.
//
// DOS loads the program's image at one segment and starts it at _start with CS and SS on that
// segment (the MZ header, written by vgaintro.ld, asks for SS:SP = 0:main_stack_top and no
// relocations). From here on every segment register of the program's own code holds that load
// segment, so that a 32-bit offset, which is what the compiler makes of every pointer, names the
// same byte through CS, DS, ES and SS. The code and the stacks lie in the first 64 KiB (IP and
// SP are 16 bits); the data, the asset bank with it, reaches beyond, which real mode allows only
// once DS and ES have the 4 GiB limit of "flat real mode". GS is the far memory's
// (program_api.cpp), loaded with a far address's segment for each access.
//
// Up to the 386 check the code uses nothing but 8086 instructions, so that an 8086 or a 286
// gets to say why it cannot run the show.

        .code16

        .section .start, "ax"
        .globl _start
_start:
        mov %cs, %ax
        mov %ax, %ds

        // An 8086 or 80186 keeps FLAGS bits 12-15 set whatever POPF gives it.
        pushf
        pushf
        pop %ax
        and $0x0FFF, %ax
        push %ax
        popf
        pushf
        pop %ax
        and $0xF000, %ax
        cmp $0xF000, %ax
        je no_386
        // A 286 or later: the machine status word says whether the processor is in protected
        // mode, which for a program that DOS started means virtual 8086 mode (EMM386 or another
        // memory manager, or a DOS box of another system). There the descriptor caches belong
        // to the monitor and flat real mode cannot be had. Asked before the 286 test, whose
        // POPF a monitor may trap.
        smsw %ax
        test $1, %al
        jnz in_v86_mode
        // A 286 in real mode keeps FLAGS bits 12-14 (IOPL and NT) clear.
        pushf
        pop %ax
        or $0x7000, %ax
        push %ax
        popf
        pushf
        pop %ax
        test $0x7000, %ax
        jz no_386
        popf
        jmp start_386

        // Within a short jump of the checks: the near conditional jumps are the 386's.
no_386:
        mov $message_no_386, %dx
        jmp refuse
in_v86_mode:
        mov $message_v86, %dx
refuse:
        mov $0x09, %ah          // INT 21h function 09h: a $-terminated text to standard output
        int $0x21
        mov $0x4C01, %ax        // exit code 1
        int $0x21

start_386:
        // Flat real mode: a data descriptor of base 0 and limit 4 GiB is loaded into DS and ES
        // in protected mode; back in real mode, loading a segment sets the base again and keeps
        // the limit.
        cli
        xor %eax, %eax
        mov %cs, %ax
        shl $4, %eax
        add $gdt, %eax
        mov %eax, gdt_pointer + 2
        lgdtl gdt_pointer
        mov %cr0, %eax
        or $1, %al
        mov %eax, %cr0
        jmp 1f
1:      mov $flat_data_selector, %bx
        mov %bx, %ds
        mov %bx, %es
        and $0xFE, %al
        mov %eax, %cr0
        jmp 2f
2:      mov %cs, %ax
        mov %ax, %ds
        mov %ax, %es
        mov %ax, %ss
        mov $main_stack_top, %esp
        sti
        cld

        // The static constructors, in order.
        mov $__init_array_start, %esi
3:      cmp $__init_array_end, %esi
        jae 4f
        calll *(%esi)
        add $4, %esi
        jmp 3b
4:
        calll dos_main
        mov $0x4C, %ah          // INT 21h function 4Ch: end with the exit code in AL
        int $0x21

message_no_386:
        .ascii "VGAINTRO needs a 386 or later processor.\r\n$"
message_v86:
        .ascii "VGAINTRO cannot run in virtual 8086 mode: the processor runs DOS under a memory\r\n"
        .ascii "manager (such as EMM386) or another system, and the show's flat real mode is\r\n"
        .ascii "impossible there. Start DOS without the memory manager, or use a DOS emulator.\r\n$"

// The entries behind which the program's interrupt handlers run (set_interrupt_vector): the
// vector points at entry k, which calls dos_interrupt_handlers[k] as a C++ function. The
// interrupted code may be anything (DOS, the BIOS, the program itself, between loading GS and
// the far access through it), so every register the handler may change is saved, the program's
// segments are loaded, and the handler runs on a stack of its own, unless an entry is already on
// it, which only a handler that enabled interrupts could allow.
        .text
        .irp slot, 0, 1, 2, 3
interrupt_entry_\slot:
        pushal
        mov $\slot, %bx
        jmp interrupt_entry
        .endr

interrupt_entry:
        push %ds
        push %es
        push %gs
        mov %cs, %ax
        mov %ax, %ds
        mov %ax, %es
        movzwl %bx, %ebx
        mov dos_interrupt_handlers(,%ebx,4), %ebx
        mov %ss, %dx
        mov %esp, %ecx
        incb interrupt_depth
        cmpb $1, interrupt_depth
        jne 1f
        mov %cs, %ax
        mov %ax, %ss
        mov $interrupt_stack_top, %esp
1:      push %edx
        push %ecx
        cld
        calll *%ebx
        pop %ecx
        pop %edx
        decb interrupt_depth
        mov %dx, %ss
        mov %ecx, %esp
        pop %gs
        pop %es
        pop %ds
        popal
        iret

// INT 23h, which DOS raises when it finds Ctrl+C or Ctrl+Break at standard input: DOS's own
// handler would end the program on the spot, with the timer still in the show's hands. This
// one notes the key for console_key_waiting and returns by IRET, on which DOS goes on with the
// function it was in. DOS puts its own handler back when the program ends.
        .globl dos_break_entry
dos_break_entry:
        push %ds
        push %ax
        mov %cs, %ax
        mov %ax, %ds
        movb $1, dos_break_pressed
        pop %ax
        pop %ds
        iret

// The start's and the entries' data, in the first 64 KiB with the code, where 16-bit
// addresses reach it.
        .section .lowdata, "aw"
        .balign 8
gdt:
        .quad 0
        // Flat data: limit FFFFFh in 4 KiB units, base 0, present, ring 0, read and write.
        .word 0xFFFF, 0x0000
        .byte 0x00, 0x92, 0x8F, 0x00
        .set flat_data_selector, 8
gdt_pointer:
        .word 15
        .long 0

        // The entries' offsets in the program's segment, and the handler each one calls.
        .globl dos_interrupt_entries, dos_interrupt_handlers
dos_interrupt_entries:
        .irp slot, 0, 1, 2, 3
        .word interrupt_entry_\slot
        .endr
        .balign 4
dos_interrupt_handlers:
        .long 0, 0, 0, 0
interrupt_depth:
        .byte 0
        .globl dos_break_pressed
dos_break_pressed:
        .byte 0
